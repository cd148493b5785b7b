// Loading the resources compiled into this test program (tests/program) and
// into a module of its own (tests/module), in both languages.
#include "tests/support/vxtest.h"

#include <platform/resources.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sets the thread's language for one scope. The destructor goes back to 0, the process's own
// choice, and not to an earlier setting, so two of these in nested scopes do not stack.
class Language {
public:
    explicit Language(LANGID language) { SetThreadUILanguage(language); }
    ~Language() { SetThreadUILanguage(0); }
};

// The text LoadStringA gives for a buffer of size bytes. A string that is not found comes back as
// "", because the call then returns 0 and leaves an empty buffer.
std::string String(HINSTANCE module, UINT id, int size = 256) {
    // The filler is not NUL, so the check below passes only if LoadStringA wrote the terminator
    // itself.
    std::string buffer(static_cast<size_t>(size), '\x7f');
    const int length = LoadStringA(module, id, buffer.data(), size);
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
    return buffer.substr(0, static_cast<size_t>(length));
}

TEST(Resources, StringsInTheThreadsLanguage) {
    struct Case {
        LANGID language;
        UINT id;
        std::string text;
    } cases[] = {
        {VX_LANGID_ENGLISH, 1, "Program"},
        {VX_LANGID_ENGLISH, 3, "Tab\tand \"quotes\""},
        {VX_LANGID_JAPANESE, 1, "プログラム"},
        {VX_LANGID_JAPANESE, 2, "%sを閉じますか?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Language language(c.language);
        // The Language constructor drops the result of SetThreadUILanguage; a refused language
        // would show here.
        EXPECT_EQ(GetThreadUILanguage(), c.language);
        EXPECT_EQ(String(nullptr, c.id), c.text);
    }
}

// A short buffer takes whole characters only, as many bytes as fit.
TEST(Resources, AShortBufferCutsAtACharacter) {
    Language japanese(VX_LANGID_JAPANESE);
    // Each of these characters takes three bytes in UTF-8, and one byte goes to the terminator.
    // Size 9 leaves 8 bytes, enough for two characters (6 bytes); size 10 leaves 9, enough for
    // three. Size 3 leaves 2, so nothing fits.
    struct Case {
        int size;
        std::string text;
    } cases[] = {{1, ""}, {3, ""}, {4, "プ"}, {7, "プロ"}, {9, "プロ"}, {10, "プログ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(String(nullptr, 1, c.size), c.text);
    }
}

TEST(Resources, MissingStringsAndBadArguments) {
    char buffer[16] = "unchanged";
    // Cleared so that an error left by an earlier call cannot satisfy the check after the look-up.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(nullptr, 999, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // The buffer is emptied before the look-up, so a missing string does not leave the old text in
    // it.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadStringA(nullptr, 1, nullptr, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadStringA(nullptr, 1, buffer, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A refused language leaves the thread's setting as it was, so nothing has to be put back
    // here.
    EXPECT_EQ(SetThreadUILanguage(MAKELANGID(0x07, 1)), 0) << "German has no resources";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Resources, DialogTexts) {
    for (LANGID language : {VX_LANGID_ENGLISH, VX_LANGID_JAPANESE}) {
        Language chosen(language);
        const std::optional<platform::DialogTexts> texts = platform::LoadDialogTexts(nullptr, 100);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->caption, language == VX_LANGID_ENGLISH ? "Sign in" : "サインイン");
        EXPECT_EQ(texts->Text(201), language == VX_LANGID_ENGLISH ? "&User name:" : "ユーザー名(&U):");
        EXPECT_EQ(texts->Text(202), "") << "a control without text";
    }
    // The loop's Language objects are gone by now, so this look-up runs in the process's default
    // language; the id is missing whichever that is.
    EXPECT_FALSE(platform::LoadDialogTexts(nullptr, 101));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, MenusInTheThreadsLanguage) {
    for (LANGID language : {VX_LANGID_ENGLISH, VX_LANGID_JAPANESE}) {
        Language chosen(language);
        const auto items = platform::LoadMenuItems(nullptr, 300);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1u);
        // Menu 300 has a single top-level item, and the entries under test are its children. The
        // reference points into items, which must outlive it.
        const auto& tray = (*items)[0].children;
        ASSERT_EQ(tray.size(), 4u);
        EXPECT_EQ(tray[0].text, language == VX_LANGID_ENGLISH ? "&Settings..." : "設定(&S)...");
        // With at(), an empty submenu ends the test with an exception instead of an undefined
        // read.
        EXPECT_EQ(tray[2].children.at(0).id, 302u);
        EXPECT_TRUE(tray[2].children.at(0).grayed);
        EXPECT_TRUE(tray[3].checked);
    }
    EXPECT_FALSE(platform::LoadMenuItems(nullptr, 301));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Resources, PicturesAndCustomDataAsBytes) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(12), "SAMPLE_data");
    ASSERT_NE(found, nullptr);
    // The data holds a NUL, so its length has to come from SizeofResource and not from a string
    // function.
    const DWORD size = SizeofResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    // The 23 bytes are 12 before the NUL, the NUL itself and 10 after it. Without the explicit
    // length the expected string would end at the NUL.
    EXPECT_EQ(std::string(bytes, size), std::string("sample bytes\0with a NUL", 23));

    // An id counts only within its type: 12 exists under SAMPLE_data but not under OTHER_data, and
    // the icon's id 10 is no bitmap. The last row expects a different error from the others.
    struct Missing {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    } missing[] = {
        {MAKEINTRESOURCEA(12), "OTHER_data", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(13), "SAMPLE_data", ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(10), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6), ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& m : missing) {
        EXPECT_EQ(FindResourceA(nullptr, m.name, m.type), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }

    const HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(10));
    const HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(11));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(bitmap, nullptr);
    // Loading the same icon twice must give the same handle, not a second copy.
    EXPECT_EQ(icon, LoadIconA(nullptr, MAKEINTRESOURCEA(10))) << "shared";
    for (const void* handle : {static_cast<const void*>(icon), static_cast<const void*>(bitmap)}) {
        const std::optional<std::string_view> image = platform::ImageOfHandle(handle);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->substr(0, 4), "<svg");
    }
    EXPECT_FALSE(platform::ImageOfHandle(found)) << "custom data is no picture";
    // The address of a local variable stands for a pointer that was never a handle; it must give
    // no image.
    EXPECT_FALSE(platform::ImageOfHandle(&found));
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(Resources, EnumeratingNames) {
    // An unknown named type is a missing type here, whereas FindResourceA above reports a missing
    // name for the same OTHER_data.
    struct Case {
        LPCSTR type;
        std::vector<UINT> ids;
        BOOL result;
        DWORD error;
    } cases[] = {
        {RT_ICON, {10}, TRUE, 0},
        {RT_BITMAP, {11}, TRUE, 0},
        {"SAMPLE_data", {12}, TRUE, 0},
        {"OTHER_data", {}, FALSE, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEA(6), {}, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        std::vector<UINT> ids;
        SetLastError(0);
        // A lambda passed as a plain function pointer cannot capture, so the address of ids
        // travels through the LONG_PTR argument.
        const BOOL result = EnumResourceNamesA(
            nullptr, c.type,
            [](HMODULE, LPCSTR, LPSTR name, LONG_PTR list) -> BOOL {
                // For a resource with a numeric id, name is the number itself in pointer form and
                // must not be read as text.
                reinterpret_cast<std::vector<UINT>*>(list)->push_back(
                    static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
                // TRUE asks for the next name; FALSE would end the enumeration.
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&ids));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ids, c.ids);
        // The last error is compared only after a failure, so the 0 in the successful rows is not
        // checked.
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

// Each module finds its own resources under the same ids, and a module knows
// its own handle.
TEST(Resources, EachModuleHasItsOwn) {
    HMODULE module = LoadLibraryA((vxtest::LibDir() + "/resource_test_module.so").c_str());
    ASSERT_NE(module, nullptr);
    auto handleOf = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(module, "ModuleResourceHandle"));
    ASSERT_NE(handleOf, nullptr);
    // The same function, AfxGetResourceHandle, answers with the module's handle when called from
    // the module and with the program's when called from here.
    EXPECT_EQ(handleOf(), module);
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));

    EXPECT_EQ(String(module, 1), "Module");
    EXPECT_EQ(String(nullptr, 1), "Program");
    EXPECT_EQ(String(AfxGetResourceHandle(), 1), "Program");
    // A look-up in a module does not fall back to the program.
    EXPECT_EQ(String(module, 2), "") << "the program's string 2 is not the module's";
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(12), "SAMPLE_data"), nullptr);
}

} // namespace
