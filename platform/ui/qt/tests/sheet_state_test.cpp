// The property sheet's rules without widgets: pages built on first show,
// Apply while modified, Apply and OK only for built pages, a refusing page.
#include "ui/qt/sheet_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::qt::SheetState;

// Feeds SheetState three pages made of callbacks that write "build", "apply" or "cancel" and the
// page's index into one string. Tests call Show, SetModified, Apply and Cancel directly, then
// compare that string with the flags the state reports.
struct Pages {
    std::string calls;
    bool refuse[3] = {false, false, false};
    SheetState state;

    Pages() {
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            // The callbacks hold this, so a Pages object has to stay where it was constructed; n
            // is copied because it ends with the loop pass.
            state.Add({[this, n] { calls += "build" + n + " "; },
                       [this, n, i] {
                           calls += "apply" + n + " ";
                           return !refuse[i];
                       },
                       [this, n] { calls += "cancel" + n + " "; }});
        }
    }
};

TEST(SheetState, PagesAreBuiltOnceWhenFirstShown) {
    Pages pages;
    pages.state.Show(0);
    pages.state.Show(2);
    // Showing page 0 again moves Active back to it without a second "build0".
    pages.state.Show(0);
    EXPECT_EQ(pages.calls, "build0 build2 ");
    EXPECT_FALSE(pages.state.Built(1));
    EXPECT_EQ(pages.state.Active(), 0u);
}

TEST(SheetState, ApplyFollowsTheModifiedPages) {
    Pages pages;
    pages.state.Show(0);
    pages.state.Show(1);
    EXPECT_FALSE(pages.state.ApplyEnabled());
    pages.state.SetModified(1, true);
    EXPECT_TRUE(pages.state.ApplyEnabled());
    pages.calls.clear();
    // False means that no page refused; otherwise the result is the index of the refusing page, as
    // in the next test.
    EXPECT_FALSE(pages.state.Apply());
    EXPECT_EQ(pages.calls, "apply0 apply1 ") << "every built page, modified or not; never page 2";
    EXPECT_FALSE(pages.state.ApplyEnabled());
    pages.state.SetModified(0, true);
    pages.state.SetModified(0, false);
    EXPECT_FALSE(pages.state.ApplyEnabled());
}

TEST(SheetState, ARefusingPageStopsTheApplyAndIsShown) {
    Pages pages;
    // Ends with page 2 active, so Active() being 1 later shows that Apply moved it.
    for (size_t i = 0; i < 3; ++i) {
        pages.state.Show(i);
        pages.state.SetModified(i, true);
    }
    pages.refuse[1] = true;
    pages.calls.clear();
    EXPECT_EQ(pages.state.Apply(), 1u);
    EXPECT_EQ(pages.calls, "apply0 apply1 ");
    EXPECT_EQ(pages.state.Active(), 1u);
    // Page 0 had accepted before the stop, so its flag is cleared although the apply as a whole
    // failed.
    EXPECT_FALSE(pages.state.Modified(0));
    EXPECT_TRUE(pages.state.Modified(1) && pages.state.Modified(2)) << "not applied";
    EXPECT_TRUE(pages.state.ApplyEnabled());
}

TEST(SheetState, CancelReachesTheBuiltPagesOnly) {
    Pages pages;
    pages.state.Show(2);
    pages.calls.clear();
    pages.state.Cancel();
    EXPECT_EQ(pages.calls, "cancel2 ");
}

} // namespace
