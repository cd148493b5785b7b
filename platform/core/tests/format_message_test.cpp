/*
 * Checks the texts that FormatMessageA finds for system error numbers, and how it fails. The tests
 * call it through Format, which clears the last error, formats into a buffer of the exact size
 * asked for and returns the result, the last error and the text together. Texts are compared with
 * each other or by their shape, not with quoted wording, so rewording a message does not break a
 * test. One call with a null buffer is made directly, since Format cannot express it.
 */
#include <platform/com.h>
#include <platform/errors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Ignoring inserts leaves any %1 sequence in a text as it stands, so no argument array is needed.
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
// This is 0x0400, a different value from the plain 0 that the last test also passes as a language.
constexpr DWORD kDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

// The outcome of one call, taken at once so that later calls cannot change the last error before
// it is checked.
struct Formatted {
    DWORD dwResult;
    DWORD dwLastError;
    std::string text;
};

// Formats into a heap buffer of exactly nSize bytes, so that the sanitizer
// sees any write past its end.
Formatted Format(DWORD dwId, DWORD nSize = 1024, DWORD dwFlags = kFromSystem,
                 DWORD dwLanguage = kDefaultLanguage) {
    auto buffer = std::make_unique<char[]>(nSize);
    // With nSize 0 there is no first byte, so neither this write nor the string built below may
    // touch the buffer.
    if (nSize > 0)
        buffer[0] = '\0';
    // Cleared first, so an error seen afterwards was set by this call. The braces of the return
    // evaluate left to right, which reads the last error before the string is built.
    SetLastError(0);
    const DWORD dwResult = FormatMessageA(dwFlags, nullptr, dwId, dwLanguage, buffer.get(), nSize, nullptr);
    return {dwResult, GetLastError(), nSize > 0 ? std::string(buffer.get()) : std::string()};
}

} // namespace

// Every id listed must have a text of one line that ends in a full stop, CR and LF, and a result
// that counts its characters without the NUL.
TEST(FormatMessage, SystemTextsOfTheCodesTheSystemProducesAndDescribes) {
    const DWORD ids[] = {
        // Win32 codes
        ERROR_SUCCESS, ERROR_INVALID_FUNCTION, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
        ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, 7, ERROR_NOT_ENOUGH_MEMORY, 9,
        10, ERROR_BAD_FORMAT, 12, ERROR_INVALID_DATA, ERROR_OUTOFMEMORY, ERROR_NOT_SAME_DEVICE,
        ERROR_NO_MORE_FILES, ERROR_WRITE_FAULT, ERROR_READ_FAULT, ERROR_GEN_FAILURE, ERROR_SHARING_VIOLATION,
        ERROR_HANDLE_EOF, ERROR_NOT_SUPPORTED, ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE,
        ERROR_BUFFER_OVERFLOW, ERROR_DISK_FULL, ERROR_CALL_NOT_IMPLEMENTED, ERROR_INSUFFICIENT_BUFFER,
        ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND, ERROR_NEGATIVE_SEEK,
        ERROR_BAD_ARGUMENTS, ERROR_BUSY, ERROR_ALREADY_EXISTS, ERROR_ENVVAR_NOT_FOUND,
        ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, WAIT_TIMEOUT, ERROR_NO_MORE_ITEMS, ERROR_NOT_OWNER,
        ERROR_TOO_MANY_POSTS, ERROR_MR_MID_NOT_FOUND, ERROR_OPERATION_ABORTED, ERROR_IO_PENDING,
        ERROR_NOACCESS, ERROR_CANTOPEN, ERROR_CANTREAD, ERROR_CANTWRITE, ERROR_REGISTRY_CORRUPT,
        ERROR_KEY_DELETED, ERROR_CHILD_MUST_BE_VOLATILE, ERROR_SERVICE_NOT_ACTIVE, ERROR_NOT_FOUND,
        ERROR_CANCELLED, ERROR_INVALID_WINDOW_HANDLE, ERROR_CLASS_ALREADY_EXISTS, ERROR_CLASS_DOES_NOT_EXIST,
        ERROR_TIMEOUT, ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
        ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND, ERROR_CANT_RESOLVE_FILENAME,
        // Windows Sockets numbers
        10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038, 10039, 10040, 10041, 10042,
        10043, 10044, 10045, 10046, 10047, 10048, 10049, 10050, 10051, 10052, 10053, 10054, 10055, 10056,
        10057, 10058, 10059, 10060, 10061, 10062, 10063, 10064, 10065, 10066, 10067, 10068, 10069, 10070,
        10071, 10091, 10092, 10093, 10101, 10102, 10103, 10104, 10105, 10106, 10107, 10108, 10109, 10110,
        10111, 10112, 11001, 11002, 11003, 11004,
        // WinINet numbers
        12001, 12002, 12005, 12007, 12017, 12029, 12030, 12031, 12150, 12152, 12157,
        // HRESULTs
        static_cast<DWORD>(E_FAIL), static_cast<DWORD>(E_NOTIMPL), static_cast<DWORD>(E_NOINTERFACE),
        static_cast<DWORD>(E_POINTER), static_cast<DWORD>(E_ABORT), static_cast<DWORD>(E_UNEXPECTED),
        static_cast<DWORD>(E_PENDING), static_cast<DWORD>(E_ACCESSDENIED), static_cast<DWORD>(E_HANDLE),
        static_cast<DWORD>(E_OUTOFMEMORY), static_cast<DWORD>(E_INVALIDARG),
        static_cast<DWORD>(STG_E_INVALIDFUNCTION), static_cast<DWORD>(STG_E_FILENOTFOUND),
        static_cast<DWORD>(STG_E_ACCESSDENIED), static_cast<DWORD>(STG_E_INSUFFICIENTMEMORY),
        static_cast<DWORD>(STG_E_INVALIDPOINTER), static_cast<DWORD>(STG_E_WRITEFAULT),
        static_cast<DWORD>(STG_E_READFAULT), static_cast<DWORD>(STG_E_SEEKERROR),
        static_cast<DWORD>(STG_E_MEDIUMFULL), static_cast<DWORD>(STG_E_INVALIDPARAMETER),
        static_cast<DWORD>(CLASS_E_NOAGGREGATION), static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE),
        static_cast<DWORD>(REGDB_E_CLASSNOTREG), static_cast<DWORD>(CO_E_NOTINITIALIZED)};
    for (const DWORD id : ids) {
        const Formatted f = Format(id);
        // This has to be an ASSERT: after a failed call the text is empty, and substr(size - 3)
        // below would throw.
        ASSERT_GT(f.dwResult, 3u) << std::hex << id;
        EXPECT_EQ(f.dwResult, f.text.size()) << std::hex << id;
        EXPECT_EQ(f.text.substr(f.text.size() - 3), ".\r\n") << std::hex << id;
        // The first line break found must be the closing CR LF, which rules out breaks inside the
        // text.
        EXPECT_EQ(f.text.find_first_of("\r\n"), f.text.size() - 2) << std::hex << id;
    }
}

// An HRESULT with the failure bit and facility 7 carries a Win32 code in its low 16 bits:
// 0x80070002 must give the text of code 2. HRESULT_FROM_WIN32(ERROR_SUCCESS) is plain 0, so it is
// looked up as the success code itself.
TEST(FormatMessage, Win32HResultsHaveTheTextOfTheirCode) {
    const struct {
        HRESULT hr;
        DWORD dwCode;
    } cases[] = {
        {VX_HR(0x80070002), ERROR_FILE_NOT_FOUND},
        {E_ACCESSDENIED, ERROR_ACCESS_DENIED},
        {E_HANDLE, ERROR_INVALID_HANDLE},
        {E_OUTOFMEMORY, ERROR_OUTOFMEMORY},
        {E_INVALIDARG, ERROR_INVALID_PARAMETER},
        {HRESULT_FROM_WIN32(10060), 10060},
        {HRESULT_FROM_WIN32(ERROR_SUCCESS), ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        const Formatted byHr = Format(static_cast<DWORD>(c.hr));
        // Without this check two failed calls would compare equal as empty texts.
        EXPECT_NE(byHr.dwResult, 0u) << std::hex << c.hr;
        EXPECT_EQ(byHr.text, Format(c.dwCode).text) << std::hex << c.hr;
    }
    // Shows that the lookup tells codes apart; one text for every code would pass the loop above.
    EXPECT_NE(Format(ERROR_FILE_NOT_FOUND).text, Format(ERROR_ACCESS_DENIED).text);
}

TEST(FormatMessage, NumbersWithoutTextFailWithMessageNotFound) {
    // A code is taken out of an HRESULT only for the failure form of facility 7. 0x80010001 has
    // facility 1, so it must fail even though its low word, 1, has a text as a Win32 code.
    const DWORD ids[] = {
        0x80040201, // an interface's own code
        0x86010003, // a facility of this system
        0x00070002, // the success form of a Win32 HRESULT
        0x80071234, // a Win32 HRESULT whose code has no text
        0x80010001, 6118, 0xFFFF, 0xFFFFFFFF,
    };
    for (const DWORD id : ids) {
        const Formatted f = Format(id);
        EXPECT_EQ(f.dwResult, 0u) << std::hex << id;
        EXPECT_EQ(f.dwLastError, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND)) << std::hex << id;
    }
}

TEST(FormatMessage, TruncatesSafelyWhenTheTextDoesNotFit) {
    const std::string whole = Format(ERROR_FILE_NOT_FOUND).text;
    const DWORD length = static_cast<DWORD>(whole.size());

    // The smallest size that succeeds is the text plus one byte for the NUL; the result still
    // leaves the NUL out.
    const Formatted exact = Format(ERROR_FILE_NOT_FOUND, length + 1);
    EXPECT_EQ(exact.dwResult, length);
    EXPECT_EQ(exact.text, whole);

    // A buffer that is too small still receives the first nSize - 1 characters and a NUL, although
    // the call fails: size 10 holds 9 characters, size 1 only the NUL.
    const struct {
        DWORD nSize;
        std::string expected;
    } cases[] = {
        {length, whole.substr(0, length - 1)}, // no room for the NUL
        {10, whole.substr(0, 9)},
        {1, ""},
        {0, ""}, // nothing may be written at all
    };
    for (const auto& c : cases) {
        const Formatted f = Format(ERROR_FILE_NOT_FOUND, c.nSize);
        // The result is 0 even when part of the text was written, so a caller cannot mistake a cut
        // text for a whole one.
        EXPECT_EQ(f.dwResult, 0u) << c.nSize;
        EXPECT_EQ(f.dwLastError, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.nSize;
        EXPECT_EQ(f.text, c.expected) << c.nSize;
    }
}

TEST(FormatMessage, RefusesWhatItDoesNotSupport) {
    // The id used below has a text, so each failure comes from the flags or the language. The
    // module, allocation and width rows keep FORMAT_MESSAGE_FROM_SYSTEM set: an unsupported flag
    // is refused even beside a supported source. An unsupported language has an error of its own.
    const struct {
        const char* what;
        DWORD dwFlags;
        DWORD dwLanguage;
        DWORD dwLastError;
    } cases[] = {
        {"no source", FORMAT_MESSAGE_IGNORE_INSERTS, kDefaultLanguage, ERROR_INVALID_PARAMETER},
        {"from a string", FORMAT_MESSAGE_FROM_STRING, kDefaultLanguage, ERROR_INVALID_PARAMETER},
        {"from a module", kFromSystem | FORMAT_MESSAGE_FROM_HMODULE, kDefaultLanguage,
         ERROR_INVALID_PARAMETER},
        {"allocated buffer", kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, kDefaultLanguage,
         ERROR_INVALID_PARAMETER},
        {"line width", kFromSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, kDefaultLanguage,
         ERROR_INVALID_PARAMETER},
        {"Japanese", kFromSystem, MAKELANGID(0x11, SUBLANG_DEFAULT), ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const Formatted f = Format(ERROR_FILE_NOT_FOUND, 1024, c.dwFlags, c.dwLanguage);
        EXPECT_EQ(f.dwResult, 0u) << c.what;
        EXPECT_EQ(f.dwLastError, c.dwLastError) << c.what;
    }
    SetLastError(0);
    // A null buffer with a nonzero size must be refused before anything is written to it.
    EXPECT_EQ(FormatMessageA(kFromSystem, nullptr, ERROR_FILE_NOT_FOUND, 0, nullptr, 100, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, DefaultNeutralAndEnglishLanguagesFindTheTable) {
    // These calls also leave out FORMAT_MESSAGE_IGNORE_INSERTS and pass no arguments, and must
    // still give the same text.
    for (const DWORD language :
         {0u, static_cast<DWORD>(kDefaultLanguage), static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, 1)),
          static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, 2))})
        EXPECT_EQ(Format(ERROR_FILE_NOT_FOUND, 1024, FORMAT_MESSAGE_FROM_SYSTEM, language).text,
                  Format(ERROR_FILE_NOT_FOUND).text)
            << language;
}
