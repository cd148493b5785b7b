/*
 * Tests the state logic shared by all items, and the program object that holds them, without
 * touching real settings. A scripted item answers each step with a preset result and logs the
 * switching steps, so a test can check the result, the final state and the order of steps
 * together. Init sets the starting state from the load and status answers, and Transition then
 * runs the saving, applying or restoring steps from there.
 */
#include "panel/reconfig/ConfigurableItem.h"
#include "panel/reconfig/ConfigurableApp.h"

#include "runtime/WinErrorException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr HRESULT kThrow = 0x7FFF0001; // the step throws instead of answering

// An item whose steps answer as scripted and which logs the steps called.
class CScriptedItem : public CConfigurableItem {
public:
    // A status of 1 means not using, so an item left at its defaults starts switched off and can
    // be enabled without trouble.
    HRESULT load = S_OK, status = 1, saveOriginal = S_OK, apply = S_OK, restore = S_OK;
    std::string log;

    BOOL IsValid() override { return TRUE; }
    HRESULT Apply() override { return Step("apply ", apply); }
    HRESULT Restore() override { return Step("restore ", restore); }
    HRESULT SaveOurSetting() override { return Step("ours ", S_OK); }
    HRESULT SaveOriginal() override { return Step("org ", saveOriginal); }
    BOOL IsBound() override { return TRUE; }
    BOOL IsOurSettingActive() override { return TRUE; }
    // Status and load log an empty name, so the log holds only the steps that a transition runs.
    HRESULT GetStatus() override { return Step("", status); }
    HRESULT Load(CConfigurableApp*, HKEY, LPCSTR pszName, DWORD) override {
        m_strName = pszName;
        return Step("", load);
    }

protected:
    CItemBackupRecord* GetBackupRecord() override { return nullptr; }

private:
    HRESULT Step(const char* name, HRESULT hr) {
        // Logged before the throw, so that a step which throws still shows up in the log.
        log += name;
        // Thrown as a pointer, so a handler has to catch it by pointer; the error code is the one
        // that Init is expected to return.
        if (hr == kThrow)
            throw new CWinErrorException(E_ACCESSDENIED, name);
        return hr;
    }
};

// A load result of 1 is a failure although SUCCEEDED would accept it, and the item ends in error.
// Once loaded, Init answers S_OK whatever the status says: S_OK means using, E_INVALIDARG an
// invalid account, and 1 or E_FAIL not using.
TEST(ConfigurableItem, InitTakesTheStateFromTheStatus) {
    const struct {
        HRESULT load;
        HRESULT status;
        HRESULT result;
        int state;
    } cases[] = {
        {S_OK, S_OK, S_OK, CConfigurableItem::IS_USING},
        {S_OK, 1, S_OK, CConfigurableItem::IS_NOT_USING},
        {S_OK, E_FAIL, S_OK, CConfigurableItem::IS_NOT_USING},
        {S_OK, E_INVALIDARG, S_OK, CConfigurableItem::IS_INVALID},
        {1, S_OK, 1, CConfigurableItem::IS_ERROR},
        {kThrow, S_OK, E_ACCESSDENIED, CConfigurableItem::IS_ERROR},
    };
    for (const auto& c : cases) {
        CScriptedItem item;
        item.load = c.load;
        item.status = c.status;
        EXPECT_EQ(item.Init(nullptr, nullptr, "00000001", 0), c.result) << c.load << " " << c.status;
        EXPECT_EQ(item.GetState(), c.state) << c.load << " " << c.status;
    }
}

// Enabling saves the original first, then applies, then saves our setting, and a step that does
// not answer S_OK ends the sequence. E_HANDLE and E_INVALIDARG from apply leave the item not
// using, so it can be tried again, while other failures put it in error. An exception becomes the
// result 1 here, unlike in Init, which passes its code on. A switch to the state already held runs
// no step.
TEST(ConfigurableItem, TransitionsFollowTheStateAndTheSteps) {
    const struct {
        const char* what;
        HRESULT status; // sets the starting state through Init
        BOOL enable;
        HRESULT saveOriginal, apply, restore;
        HRESULT result;
        int state;
        const char* log;
    } cases[] = {
        {"enable", 1, TRUE, S_OK, S_OK, S_OK, S_OK, CConfigurableItem::IS_USING, "org apply ours "},
        {"enable, already using", S_OK, TRUE, S_OK, S_OK, S_OK, S_OK, CConfigurableItem::IS_USING, ""},
        {"disable", S_OK, FALSE, S_OK, S_OK, S_OK, S_OK, CConfigurableItem::IS_NOT_USING, "restore "},
        {"disable, not using", 1, FALSE, S_OK, S_OK, S_OK, S_OK, CConfigurableItem::IS_NOT_USING, ""},
        {"no free port", 1, TRUE, S_OK, E_HANDLE, S_OK, E_HANDLE, CConfigurableItem::IS_NOT_USING,
         "org apply "},
        {"cannot point", 1, TRUE, S_OK, E_INVALIDARG, S_OK, E_INVALIDARG, CConfigurableItem::IS_NOT_USING,
         "org apply "},
        {"apply fails", 1, TRUE, S_OK, E_FAIL, S_OK, E_FAIL, CConfigurableItem::IS_ERROR, "org apply "},
        {"saving fails", 1, TRUE, 1, S_OK, S_OK, 1, CConfigurableItem::IS_ERROR, "org "},
        {"restore fails", S_OK, FALSE, S_OK, S_OK, 1, 1, CConfigurableItem::IS_ERROR, "restore "},
        {"apply throws", 1, TRUE, S_OK, kThrow, S_OK, 1, CConfigurableItem::IS_ERROR, "org apply "},
        {"invalid", E_INVALIDARG, TRUE, S_OK, S_OK, S_OK, 1, CConfigurableItem::IS_ERROR, ""},
        {"invalid, disabled", E_INVALIDARG, FALSE, S_OK, S_OK, S_OK, 1, CConfigurableItem::IS_ERROR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScriptedItem item;
        item.status = c.status;
        ASSERT_EQ(item.Init(nullptr, nullptr, "LAN Settings", 0), S_OK);
        // Scripted after Init, which needs only the status to set the starting state.
        item.saveOriginal = c.saveOriginal;
        item.apply = c.apply;
        item.restore = c.restore;
        item.log.clear();
        EXPECT_EQ(item.Transition(c.enable, TRUE), c.result);
        EXPECT_EQ(item.GetState(), c.state);
        EXPECT_EQ(item.log, c.log);
    }
}

// An item whose load failed answers E_FAIL to a switch, whereas an invalid account answers 1. An
// item that was never initialised must read as an error too, not as not using.
TEST(ConfigurableItem, AnItemThatDidNotLoadCannotSwitchAndReadsAsAnError) {
    CScriptedItem item;
    item.load = 1;
    EXPECT_EQ(item.Init(nullptr, nullptr, "x", 0), 1);
    EXPECT_EQ(item.Transition(TRUE, TRUE), E_FAIL);
    EXPECT_EQ(item.GetStatusText(), "Error occurred");
    EXPECT_EQ(item.HasPrevSetting(), 0u);

    CScriptedItem fresh; // never initialised
    EXPECT_EQ(fresh.GetStatusText(), "Error occurred");
}

// A number outside the known states, such as -1, must give the text of "Undefined" and not read
// past a table.
TEST(ConfigurableItem, EveryStateHasItsText) {
    EXPECT_STREQ(ItemStateText(0), "Using accelerator");
    EXPECT_STREQ(ItemStateText(1), "Not using accelerator");
    EXPECT_STREQ(ItemStateText(2), "Undefined");
    EXPECT_STREQ(ItemStateText(4), "Error occurred");
    EXPECT_STREQ(ItemStateText(5), "Invalid account");
    EXPECT_STREQ(ItemStateText(-1), "Undefined");
}

// Makes one item for each entry of loads, with that entry as its load result, so a test must fill
// loads before it calls LoadItems.
class CScriptedApp : public CConfigurableApp {
public:
    CScriptedApp() : CConfigurableApp("Software\\Program", "Software\\Torlesk\\VPTestApp") {}
    HRESULT LoadItems(DWORD, LPCSTR pszDisplayName) override {
        m_strDisplayName = pszDisplayName;
        for (HRESULT load : loads)
            AddItem(
                [load] {
                    // The load result is set inside the factory, so that it is in place before the
                    // item is initialised.
                    auto pItem = std::make_unique<CScriptedItem>();
                    pItem->load = load;
                    return pItem;
                },
                nullptr, "item");
        return S_OK;
    }
    std::vector<HRESULT> loads;
};

// Of the three items the second fails to load and is dropped, so GetItem(1) is the third. Its
// failed switch becomes the result for the whole program, but the first item stays switched; there
// is no rollback. A program without items switches with S_OK.
TEST(ConfigurableApp, KeepsTheItemsThatInitialiseAndSwitchesThemAll) {
    CScriptedApp empty;
    EXPECT_EQ(empty.LoadItems(0, "Outlook"), S_OK);
    EXPECT_EQ(empty.TransitionAll(TRUE, TRUE), S_OK);

    CScriptedApp app;
    app.loads = {S_OK, 1, S_OK};
    ASSERT_EQ(app.LoadItems(0, "Outlook Express"), S_OK);
    EXPECT_EQ(app.GetDisplayName(), "Outlook Express");
    ASSERT_EQ(app.GetItemCount(), 2);
    static_cast<CScriptedItem*>(app.GetItem(1))->apply = E_HANDLE;
    EXPECT_EQ(app.TransitionAll(TRUE, TRUE), E_HANDLE);
    EXPECT_EQ(app.GetItem(0)->GetState(), CConfigurableItem::IS_USING);
    EXPECT_EQ(app.GetItem(1)->GetState(), CConfigurableItem::IS_NOT_USING);
}

} // namespace
