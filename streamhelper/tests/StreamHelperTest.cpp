/*
 * Tests the stream classes directly and, in the last test, through the registered module.
 * SpillStreamTest owns one stream at a time and TearDown releases it, where a reference count
 * other than 0 fails the test. Tests that look at the disk after the stream is gone release it
 * themselves and set m_stream to null so that TearDown leaves it alone. Two parameterised suites
 * run one body over several flag combinations.
 */
#include "streamhelper/HelperFileStream.h"
#include "streamhelper/HelperStreamFactory.h"
#include "streamhelper/HelperTeeStream.h"
#include "streamhelper/SpillStream.h"

#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_modules.h"

#include <gtest/gtest.h>

#include <platform/files.h>
#include <platform/kernel.h>

#include <filesystem>
#include <numeric>
#include <vector>

namespace {

// With a limit above zero, Open starts in memory for these flags; a limit of 0 or an added
// VPSTGM_KEEPFILE gives a file at once.
constexpr DWORD kTempInMemory = VPSTGM_TEMPORARY | STGM_DELETEONRELEASE | STGM_READWRITE;

LARGE_INTEGER Move(LONGLONG v) {
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

ULONGLONG Size(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    return stat.cbSize.QuadPart;
}

// Values count up from first and wrap after 255, so in Bytes(1000) index 256 holds 0 again.
std::vector<BYTE> Bytes(size_t n, BYTE first = 0) {
    std::vector<BYTE> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class SpillStreamTest : public ::testing::Test {
protected:
    // The 64 is the copy chunk. A null dir means the system's temporary folder. A failed assertion
    // here ends this helper, not the calling test, and a second call needs the earlier stream
    // released first.
    void Open(DWORD flags, DWORD limit, const char* dir = nullptr) {
        m_stream = new CSpillStream(flags, 64);
        ASSERT_EQ(m_stream->Open(dir, "vlxtest", limit), S_OK);
    }
    void TearDown() override {
        if (m_stream) {
            EXPECT_EQ(m_stream->Release(), 0u);
        }
    }
    CSpillStream* m_stream = nullptr;
};

TEST_F(SpillStreamTest, MovesToAFileWhenAWriteReachesTheLimit) {
    Open(kTempInMemory, 100);
    const std::vector<BYTE> data = Bytes(150);
    ULONG written = 0;
    // An end of 99 is below the limit of 100; the next single byte makes it 100 and moves
    // everything to the file, where the last 50 bytes follow on.
    ASSERT_EQ(m_stream->Write(data.data(), 99, &written), S_OK);
    EXPECT_TRUE(m_stream->InMemory());
    ASSERT_EQ(m_stream->Write(data.data() + 99, 1, &written), S_OK);
    EXPECT_FALSE(m_stream->InMemory());
    ASSERT_EQ(m_stream->Write(data.data() + 100, 50, &written), S_OK);
    EXPECT_EQ(Size(m_stream), 150u);

    std::vector<BYTE> back(200);
    ULONG read = 0;
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(back.data(), 200, &read), S_OK);
    // Asking for 200 bytes gives the 150 there are; cutting back to read makes the comparison
    // check count and content together.
    back.resize(read);
    EXPECT_EQ(back, data);
}

TEST_F(SpillStreamTest, MemoryModeRules) {
    Open(kTempInMemory, 100);
    const std::vector<BYTE> data = Bytes(40);
    ASSERT_EQ(m_stream->Write(data.data(), 40, nullptr), S_OK);
    // Five bytes at 10 end at 15, inside the 40, so the size must not change.
    ASSERT_EQ(m_stream->Seek(Move(10), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Write(data.data(), 5, nullptr), S_OK);
    EXPECT_EQ(Size(m_stream), 40u);
    EXPECT_TRUE(m_stream->InMemory());

    // Shrinking and growing again shows zeros, not the old bytes.
    ULARGE_INTEGER size{};
    size.QuadPart = 20;
    ASSERT_EQ(m_stream->SetSize(size), S_OK);
    size.QuadPart = 30;
    ASSERT_EQ(m_stream->SetSize(size), S_OK);
    BYTE back[30];
    ULONG read = 0;
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(back, 30, &read), S_OK);
    EXPECT_EQ(read, 30u);
    // Byte 19 is the last one kept at size 20. Byte 25 held 25 before the cut, so a 0 there proves
    // that the old content is gone.
    EXPECT_EQ(back[19], data[19]);
    EXPECT_EQ(back[25], 0);

    ULARGE_INTEGER at{};
    // The read left the position at 30. A negative move goes to the file whatever its target, here
    // 29.
    ASSERT_EQ(m_stream->Seek(Move(-1), STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_FALSE(m_stream->InMemory());
    EXPECT_EQ(at.QuadPart, 29u);
}

TEST_F(SpillStreamTest, CommitMovesEvenASmallContentToAFile) {
    Open(kTempInMemory, 100);
    ASSERT_EQ(m_stream->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(m_stream->Commit(0), S_OK);
    EXPECT_FALSE(m_stream->InMemory());
    EXPECT_EQ(Size(m_stream), 3u);
    // A non-null start value shows that Clone clears the pointer.
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(m_stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

TEST_F(SpillStreamTest, MemoryGrowsWithTheContentNotWithTheLimit) {
    // 256 MiB, far above the content, so that memory sized by the limit would show.
    constexpr DWORD kLimit = 256u << 20;
    Open(kTempInMemory, kLimit);
    EXPECT_EQ(m_stream->MemoryAllocated(), 0u) << "an empty stream holds no memory";
    BYTE nothing[10];
    ULONG read = 7;
    EXPECT_EQ(m_stream->Read(nothing, sizeof nothing, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(Size(m_stream), 0u);

    const std::vector<BYTE> data = Bytes(1000);
    ASSERT_EQ(m_stream->Write(data.data(), 1000, nullptr), S_OK);
    EXPECT_GE(m_stream->MemoryAllocated(), 1000u);
    EXPECT_LT(m_stream->MemoryAllocated(), 1u << 20);
    ASSERT_EQ(m_stream->Seek(Move(kLimit - 10), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_TRUE(m_stream->InMemory());
    EXPECT_LT(m_stream->MemoryAllocated(), 1u << 20) << "a seek alone allocates nothing";
}

TEST_F(SpillStreamTest, MemoryStaysWithinTheLimitUntilTheContentMovesToAFile) {
    constexpr DWORD kLimit = 100000;
    Open(kTempInMemory, kLimit);
    const std::vector<BYTE> data = Bytes(1000);
    ASSERT_EQ(m_stream->Write(data.data(), 1000, nullptr), S_OK);

    // Writing far ahead grows the memory to the new end, with zeros between.
    ASSERT_EQ(m_stream->Seek(Move(kLimit - 10), STREAM_SEEK_SET, nullptr), S_OK);
    // The end is 99990 + 9 = 99999, the largest size that memory may hold here.
    ASSERT_EQ(m_stream->Write(data.data(), 9, nullptr), S_OK);
    EXPECT_TRUE(m_stream->InMemory());
    EXPECT_LE(m_stream->MemoryAllocated(), kLimit);
    EXPECT_EQ(Size(m_stream), kLimit - 1);
    // Starts as ones so that the zeros must come from the gap between 1000 and 99990.
    BYTE gap[2] = {1, 1};
    ULONG read = 0;
    ASSERT_EQ(m_stream->Seek(Move(5000), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(gap, 2, &read), S_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(gap[0] | gap[1], 0);

    // One more byte reaches the limit: the content moves to a file, whole.
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(m_stream->Write(data.data(), 1, nullptr), S_OK);
    EXPECT_FALSE(m_stream->InMemory());
    // A capacity of 0 shows that the vector was freed, not just emptied.
    EXPECT_EQ(m_stream->MemoryAllocated(), 0u);
    EXPECT_EQ(Size(m_stream), kLimit);
    std::vector<BYTE> back(1000);
    ASSERT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(back.data(), 1000, &read), S_OK);
    EXPECT_EQ(back, data);
    // Ten bytes are left from 99990: the nine written in memory and the one that caused the move.
    // The comparison covers the nine.
    ASSERT_EQ(m_stream->Seek(Move(kLimit - 10), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_stream->Read(back.data(), 1000, &read), S_OK);
    EXPECT_EQ(read, 10u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 9, back.begin()));
}

TEST_F(SpillStreamTest, ABadSeekOriginIsASeekError) {
    for (const bool inMemory : {true, false}) {
        // The keep flag makes Open take a file at once although the limit is 100, so both modes
        // run the same checks.
        Open(inMemory ? kTempInMemory : kTempInMemory | VPSTGM_KEEPFILE, 100);
        ASSERT_EQ(m_stream->InMemory(), inMemory);
        ASSERT_EQ(m_stream->Write("abc", 3, nullptr), S_OK);
        ULARGE_INTEGER at{};
        at.QuadPart = 77;
        // 3 is the first value past STREAM_SEEK_END. The call must clear at, yet leave position
        // and mode alone.
        EXPECT_EQ(m_stream->Seek(Move(1), 3, &at), STG_E_SEEKERROR) << inMemory;
        EXPECT_EQ(at.QuadPart, 0u);
        EXPECT_EQ(m_stream->InMemory(), inMemory);
        EXPECT_EQ(m_stream->Seek(Move(0), STREAM_SEEK_CUR, &at), S_OK);
        EXPECT_EQ(at.QuadPart, 3u) << "the position stays";
        EXPECT_EQ(m_stream->Release(), 0u);
        m_stream = nullptr;
    }
}

TEST_F(SpillStreamTest, KeptTemporaryFileIsPrivateAndGoesAtRelease) {
    const std::string dir = vxtest::StateRoot();
    Open(VPSTGM_TEMPORARY | VPSTGM_KEEPFILE | STGM_DELETEONRELEASE | STGM_READWRITE, 100, dir.c_str());
    // The name is known right after Open, as the keep flag rules out memory mode. It is copied
    // because the string belongs to the stream.
    const std::string path = m_stream->FilePath();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir));
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "vlx");
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(m_stream->Release(), 0u);
    m_stream = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct TemporaryFileCase {
    const char* name;
    DWORD flags;
    DWORD limit;
};

class TemporaryFiles : public SpillStreamTest, public ::testing::WithParamInterface<TemporaryFileCase> {};

// Nobody can learn a temporary file's name, so none outlives its stream.
TEST_P(TemporaryFiles, LiveInTheTemporaryFolderAndGoWithTheStream) {
    const TemporaryFileCase& c = GetParam();
    Open(c.flags, c.limit);
    ASSERT_EQ(m_stream->Write("abc", 3, nullptr), S_OK);
    // Commit forces the file for the row that starts in memory; until then FilePath would be empty
    // there.
    ASSERT_EQ(m_stream->Commit(0), S_OK);
    const std::string path = m_stream->FilePath();
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    EXPECT_EQ(m_stream->Release(), 0u);
    m_stream = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The first row gets its file from MoveToFile, the others from Open. The third lacks
// delete-on-release and still loses its file, because it is temporary; the fourth is deleted by
// name in the destructor, not by the platform at close.
INSTANTIATE_TEST_SUITE_P(
    StreamHelper, TemporaryFiles,
    ::testing::Values(TemporaryFileCase{"MovedFromMemory", kTempInMemory, 100},
                      TemporaryFileCase{"FileAtOnceWithoutMemory", kTempInMemory, 0},
                      TemporaryFileCase{"FileAtOnceWithoutDeleteOnRelease",
                                        VPSTGM_TEMPORARY | STGM_READWRITE | STGM_CREATE, 100},
                      TemporaryFileCase{"KeptUntilRelease", kTempInMemory | VPSTGM_KEEPFILE, 100}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamedFileRelease {
    const char* name;
    DWORD flags;
    bool existsAfterRelease;
};

class NamedFileStreams : public SpillStreamTest, public ::testing::WithParamInterface<NamedFileRelease> {};

TEST_P(NamedFileStreams, DeleteOnReleaseKeepsTheFileUntilRelease) {
    const NamedFileRelease& c = GetParam();
    const std::string path = vxtest::StateRoot() + "/named.bin";
    m_stream = new CSpillStream(c.flags, 64);
    // Without VPSTGM_TEMPORARY the first argument is the file itself, and prefix and limit are not
    // used.
    ASSERT_EQ(m_stream->Open(path.c_str(), nullptr, 0), S_OK);
    ASSERT_EQ(m_stream->Write("named", 5, nullptr), S_OK);
    ASSERT_EQ(m_stream->Commit(0), S_OK);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the file is there while the stream lives";
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    EXPECT_EQ(m_stream->Release(), 0u);
    m_stream = nullptr;
    EXPECT_EQ(std::filesystem::exists(path), c.existsAfterRelease);
}

// STGM_CREATE gives an empty file whether or not an earlier row left one. The last two rows end
// alike by different ways: the platform deletes at close, or the destructor deletes by name.
INSTANTIATE_TEST_SUITE_P(
    StreamHelper, NamedFileStreams,
    ::testing::Values(
        NamedFileRelease{"Kept", STGM_READWRITE | STGM_CREATE, true},
        NamedFileRelease{"DeletedOnRelease", STGM_READWRITE | STGM_CREATE | STGM_DELETEONRELEASE, false},
        NamedFileRelease{"DeletedOnReleaseKeepFile",
                         STGM_READWRITE | STGM_CREATE | STGM_DELETEONRELEASE | VPSTGM_KEEPFILE, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamHelperObjects, TheFileStreamHandsOutARealFileHandle) {
    // A live event to compare with: the file's handle must be a different one, and closing the
    // event must not disturb the file.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* file = new CHelperFileStream;
    // Null before Create; further down, INVALID_HANDLE_VALUE after a Create that failed.
    EXPECT_EQ(file->GetHandle(), nullptr);
    const std::string path = vxtest::StateRoot() + "/handle.bin";
    ASSERT_EQ(file->Create(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              S_OK);
    ASSERT_EQ(file->Write("12345", 5, nullptr), S_OK);

    HANDLE handle = file->GetHandle();
    EXPECT_NE(handle, event);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(size.QuadPart, 5);
    // The event is untouched by the file, and the other way round.
    ASSERT_TRUE(CloseHandle(event));
    EXPECT_EQ(file->Write("6", 1, nullptr), S_OK);
    ASSERT_TRUE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(size.QuadPart, 6);

    // The stream closes its handle when it goes.
    EXPECT_EQ(file->Release(), 0u);
    // Cleared so that the error read below comes from the call on the old handle, which must no
    // longer work.
    SetLastError(0);
    EXPECT_FALSE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    auto* missing = new CHelperFileStream;
    EXPECT_EQ(
        missing->Create((path + ".missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        E_FAIL);
    EXPECT_EQ(missing->GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(missing->Release(), 0u);
}

TEST(StreamHelperObjects, FileAndTeeStreams) {
    const std::string path = vxtest::StateRoot() + "/file.bin";
    auto* file = new CHelperFileStream;
    EXPECT_EQ(file->Create(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              S_OK);
    ULONG written = 0;
    // This class refuses a write of zero bytes, where CSpillStream answers S_OK.
    EXPECT_EQ(file->Write("x", 0, &written), E_FAIL);

    // A secondary that fails does not stop the primary.
    auto* failing = new CHelperFileStream; // never created: its writes fail
    auto* tee = new CHelperTeeStream;
    EXPECT_EQ(tee->Write("x", 1, &written), E_FAIL);
    EXPECT_EQ(tee->SetStreams(file, failing), S_OK);
    EXPECT_EQ(tee->Write("hello", 5, &written), S_OK);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    // The tee goes first because it holds bare pointers to the other two.
    tee->Release();
    failing->Release();
    file->Release();
}

TEST(StreamHelperPlugIn, RegisteredByVxRegSvrAndCreatedThroughThePlugInLoader) {
    const std::string module = vxtest::ModulePath("VxStreamHelper.so");
    // Registration has to come first: at the end, after unregistering, the same VPGetClassObject
    // call is expected to give E_FAIL.
    ASSERT_EQ(vxtest::RegisterModule("VxStreamHelper.so"), 0);

    IVP_HelperStreamFactory* factory = nullptr;
    ASSERT_EQ(VPGetClassObject(CLSID_VP_StreamHelper, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IVP_HelperStreamFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IStream* stream = nullptr;
    EXPECT_EQ(factory->CreateTempStream(&stream, nullptr, nullptr, kTempInMemory, 0, 100), E_INVALIDARG);
    ASSERT_EQ(factory->CreateTempStream(&stream, nullptr, nullptr, kTempInMemory, 4096, 100), S_OK);
    const std::vector<BYTE> data = Bytes(1000);
    ASSERT_EQ(stream->Write(data.data(), 1000, nullptr), S_OK);
    EXPECT_EQ(Size(stream), 1000u);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);

    // Its own export answers 1 and no object for anything but its three interfaces.
    HMODULE handle = LoadLibraryA(module.c_str());
    // Calling the export directly shows the module's own S_FALSE, without VPGetClassObject in
    // between.
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(handle, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    // Non-null, to show that a refusal clears it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_VP_StreamHelper, IID_IUnknown, &object), S_FALSE);
    EXPECT_EQ(object, nullptr);
    // An interface id serves here as a class id that the module does not know.
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IVP_HelperTeeStream, &object), S_FALSE);

    ASSERT_EQ(vxtest::UnregisterModule("VxStreamHelper.so"), 0);
    EXPECT_EQ(VPGetClassObject(CLSID_VP_StreamHelper, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IVP_HelperStreamFactory, reinterpret_cast<void**>(&factory)),
              E_FAIL);
}

} // namespace
