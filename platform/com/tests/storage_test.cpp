/*
 * Exercises streams over global memory blocks and the release of storage media. The stream tests
 * follow one block through writing, reading, cloning and seeking, and check who frees it: the
 * stream when it was created as owner, otherwise the caller. The medium test covers both ways of
 * releasing, by the kind of data held or through an owner object whose reference count is visible.
 * Block sizes and reference counts serve as evidence of what is still alive.
 */
#include <platform/kernel.h>
#include <platform/ole.h>

#include "com/tests/counted_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads from the current position until a read fails or gives no bytes. The small buffer forces
// several reads: a 22-byte text arrives as 7, 7, 7 and 1 bytes, and then 0 ends the loop.
std::string ReadAll(IStream* stream) {
    std::string all;
    char buffer[7];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got)
        all.append(buffer, got);
    return all;
}

TEST(GlobalMemoryStream, WritesGrowTheBlockThatReadsAndTheHandleGiveBack) {
    IStream* stream = nullptr;
    // With a null handle the stream allocates its own block, and TRUE makes the stream the one
    // that frees it.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const std::string body = "name=value&other=a%20b";
    ULONG written = 0;
    ASSERT_EQ(stream->Write(body.data(), static_cast<ULONG>(body.size()), &written), S_OK);
    EXPECT_EQ(written, body.size());

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    EXPECT_EQ(GlobalSize(block), body.size()) << "the block holds exactly the stream's bytes";
    EXPECT_EQ(std::memcmp(GlobalLock(block), body.data(), body.size()), 0);
    GlobalUnlock(block);

    LARGE_INTEGER start{};
    // Writing left the position at the end, where a read gives nothing. The rewind comes before
    // Clone because a clone starts at the position of its original.
    ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    EXPECT_EQ(ReadAll(stream), body);
    EXPECT_EQ(ReadAll(clone), body) << "a clone has a position of its own";

    // Writing past the end leaves zeros in the gap.
    LARGE_INTEGER past{};
    past.QuadPart = 2;
    ASSERT_EQ(stream->Seek(past, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // The body is 22 bytes, so the write lands at offset 24 and the size becomes 25: the body, two
    // zeros and the new byte.
    EXPECT_EQ(stat.cbSize.QuadPart, body.size() + 3);

    LARGE_INTEGER before{};
    before.QuadPart = -1;
    EXPECT_EQ(stream->Seek(before, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    // The block lives while a clone does, and goes with the last stream.
    stream->Release();
    ASSERT_EQ(GetHGlobalFromStream(clone, &block), S_OK);
    EXPECT_NE(GlobalSize(block), 0u);
    clone->Release();
}

TEST(GlobalMemoryStream, AGivenBlockIsReadAndKeptUnlessTheStreamOwnsIt) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(block), "hello", 5);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    EXPECT_EQ(ReadAll(stream), "hello");
    stream->Release();
    // The stream was created with FALSE, so its last release leaves the block for the caller to
    // free. GlobalFree returns null on success.
    EXPECT_EQ(GlobalSize(block), 5u);
    EXPECT_EQ(GlobalFree(block), nullptr);

    int local = 0;
    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(&local), FALSE, &stream), E_INVALIDARG);
    // This object implements just the IUnknown methods, so the function has to tell that it is not
    // one of its streams without calling an IStream method on it.
    comtest::Counted notAStream;
    HGLOBAL none = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(reinterpret_cast<IStream*>(&notAStream), &none), E_INVALIDARG);
}

TEST(StorageMedium, ReleaseFreesByTheMediumsRuleOrReleasesItsOwner) {
    comtest::Counted owner;
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // The extra reference keeps the stream alive after the medium releases its own, so that the
    // final Release can return 0 as proof.
    stream->AddRef();

    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    EXPECT_EQ(medium.pstm, nullptr);
    EXPECT_EQ(stream->Release(), 0u) << "the medium's reference was released";

    // Data that belongs to another object is left alone; that object is released.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    // With an owner set, releasing the medium drops the owner's reference and leaves the block
    // allocated. The AddRef supplies the reference that is dropped.
    medium.pUnkForRelease = &owner;
    owner.AddRef();
    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.references, 1u);
    EXPECT_EQ(GlobalSize(block), 4u);

    // The medium is filled again without setting an owner, which relies on the previous release
    // having reset pUnkForRelease; this time the block itself is freed.
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    ReleaseStgMedium(&medium);
    SetLastError(0);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "the block was freed";
    ReleaseStgMedium(nullptr);
}

} // namespace
