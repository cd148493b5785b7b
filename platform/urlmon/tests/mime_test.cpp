/*
 * Checks the type sniffing and the user agent string through the public functions. The sniffing
 * tests go through a helper that returns the type as narrow text, first for a table of inputs and
 * then with a MIME database entry in the registry. The user agent test walks from the default to
 * the registry's value, to the process's own and back, so its steps depend on their order. Tests
 * that write to the registry delete their keys at the end.
 */
#include <platform/code_pages.h>
#include <platform/reg_file.h>
#include <platform/registry.h>
#include <platform/urlmon.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Any failure becomes the word "error", so that one string comparison covers both outcomes. The
// caller owns the returned type, which is why it is copied and then freed with CoTaskMemFree.
std::string Sniff(std::string_view data, const char16_t* proposed, const char16_t* url = nullptr) {
    LPWSTR type = nullptr;
    const HRESULT hr = FindMimeFromData(nullptr, url, const_cast<char*>(data.data()),
                                        static_cast<DWORD>(data.size()), proposed, 0, &type, 0);
    if (FAILED(hr))
        return "error";
    std::string narrow = platform::NarrowText(type);
    CoTaskMemFree(type);
    return narrow;
}

using namespace std::string_view_literals;

TEST(FindMimeFromData, TheDocumentedRulesInTheirOrder) {
    // Each row fixes which rule wins. In "not WebP" the four size bytes are masked out, but 'A'
    // stands where "WEBP" has 'E', so the signature fails; no later rule applies, and the byte
    // 0x10 makes the data binary.
    const struct {
        const char* what;
        // A string_view made with the sv suffix keeps its length, so the NUL bytes inside the RIFF
        // rows are part of the data.
        std::string_view data;
        const char16_t* proposed;
        const char16_t* url;
        const char* type;
    } cases[] = {
        {"a picture's signature beats the proposal", "\x89PNG\r\n\x1A\nrest"sv, u"text/html", nullptr,
         "image/png"},
        {"GIF", "GIF89a...."sv, nullptr, nullptr, "image/gif"},
        {"JPEG", "\xFF\xD8\xFF\xE0"sv, u"text/plain", nullptr, "image/jpeg"},
        {"WebP with any size", "RIFF\x10\x20\x00\x00WEBPVP8 "sv, nullptr, nullptr, "image/webp"},
        {"not WebP", "RIFF\x10\x20\x00\x00WAVEfmt "sv, nullptr, nullptr, "application/octet-stream"},
        {"PDF", "%PDF-1.4"sv, nullptr, nullptr, "application/pdf"},
        {"a specific proposal wins over text", "<html>"sv, u"text/css", nullptr, "text/css"},
        {"HTML over a vague proposal", "  \r\n<HTML><body>"sv, u"text/plain", nullptr, "text/html"},
        {"a comment is HTML", "<!-- x -->"sv, nullptr, nullptr, "text/html"},
        {"a tag's name must end", "<abbr>x</abbr>"sv, nullptr, nullptr, "text/plain"},
        {"XML", "<?xml version=\"1.0\"?>"sv, nullptr, nullptr, "text/xml"},
        {"the URL's extension", "plain words"sv, nullptr, u"http://h/style.css?v=2", "text/css"},
        {"a dot before the last slash is no extension", "words"sv, nullptr, u"http://h/dir.d/file",
         "text/plain"},
        {"a vague proposal when nothing else says", "\x01\x02\x03"sv, u"application/octet-stream", nullptr,
         "application/octet-stream"},
        {"control bytes", "ab\x01\x02"sv, nullptr, nullptr, "application/octet-stream"},
        {"text with tabs and escape", "a\tb\r\n\x1b[0m"sv, nullptr, nullptr, "text/plain"},
        {"no data, a proposal", ""sv, u"image/x-custom", nullptr, "image/x-custom"},
        {"no data, a URL", ""sv, nullptr, u"http://h/a.GIF", "image/gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sniff(c.data, c.proposed, c.url), c.type);
    }
    // With no data, proposal or URL there is nothing to judge by, and the call is refused.
    EXPECT_EQ(Sniff(""sv, nullptr, nullptr), "error");
}

TEST(FindMimeFromData, TheMimeDatabaseNamesExtensions) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n"
                                        "[HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\image/vjpg]\n"
                                        "\"Extension\"=\".vjpg\"\n",
                                        error));
    // These bytes match no signature and the built-in table lacks "vjpg", so only the imported
    // entry can give this type. Its leading dot is dropped before the comparison.
    EXPECT_EQ(Sniff("VLX2...."sv, nullptr, u"http://h/picture.vjpg"), "image/vjpg");
    SHDeleteKeyA(HKEY_CLASSES_ROOT, "MIME");
}

TEST(UserAgent, ConfiguredOrSetForTheProcessWithTheBufferRule) {
    char text[256];
    DWORD size = sizeof text;
    ASSERT_EQ(ObtainUserAgentString(0, text, &size), S_OK);
    EXPECT_NE(std::string(text).find("MSIE 6.0"), std::string::npos) << "a version 6 browser by default";

    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VxPlatform\\Internet", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const char configured[] = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
    RegSetValueExA(key, "User Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(configured),
                   sizeof configured);
    RegCloseKey(key);
    // The size is both input and output, so it has to be set to the buffer's capacity again before
    // each call.
    size = sizeof text;
    ASSERT_EQ(ObtainUserAgentString(0, text, &size), S_OK);
    EXPECT_STREQ(text, configured);
    // On success the size includes the NUL, here 46 characters and 1.
    EXPECT_EQ(size, sizeof configured);

    const char process[] = "Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)";
    ASSERT_EQ(
        UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, const_cast<char*>(process), sizeof process - 1, 0),
        S_OK);
    char small[10];
    size = sizeof small;
    // Ten bytes cannot hold the 47 characters and their NUL, so the call fails and asks for 48.
    // The option above was set without counting the NUL, yet the size asked for includes it.
    EXPECT_EQ(ObtainUserAgentString(0, small, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, sizeof process);
    size = sizeof text;
    ASSERT_EQ(ObtainUserAgentString(0, text, &size), S_OK);
    EXPECT_STREQ(text, process);

    // Refreshing drops the process's own string. The registry value must still be there at this
    // point, as it is expected to come back.
    ASSERT_EQ(UrlMkSetSessionOption(URLMON_OPTION_USERAGENT_REFRESH, nullptr, 0, 0), S_OK);
    size = sizeof text;
    ASSERT_EQ(ObtainUserAgentString(0, text, &size), S_OK);
    EXPECT_STREQ(text, configured);
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxPlatform");
}

} // namespace
