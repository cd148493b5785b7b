/*
 * Seals and opens blobs through the public calls, with the real key file in the user's data
 * folder. The first test seals one secret, then tries it with other entropy, flipped bytes, a cut
 * length and finally a new key. The second covers refused arguments and empty data. A small owner
 * type frees the output blocks when a test ends.
 */
#include <platform/dpapi.h>
#include <platform/files.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

struct Blob {
    DATA_BLOB blob{0, nullptr};
    ~Blob() { LocalFree(blob.pbData); }
    std::string Text() const { return std::string(reinterpret_cast<char*>(blob.pbData), blob.cbData); }
};

// Borrows the string's bytes, so the string must outlive the blob and keep its size.
DATA_BLOB Of(std::string& text) {
    return DATA_BLOB{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(text.data())};
}

std::string UserDataPath() {
    char buffer[MAX_PATH];
    const DWORD length = VxGetUserDataPathA(sizeof buffer, buffer);
    return std::string(buffer, length);
}

} // namespace

TEST(DataProtection, OnlyTheSameUsersKeyAndEntropyOpenABlob) {
    std::string secret = "hunter2 and more";
    std::string entropy = "members\nalice";
    std::string otherEntropy = "members\nmallory";
    DATA_BLOB in = Of(secret), bound = Of(entropy), other = Of(otherEntropy);
    Blob sealed;
    ASSERT_TRUE(
        CryptProtectData(&in, nullptr, &bound, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed.blob));
    // The nonce and tag are random-looking too, so the readable text should appear nowhere in the
    // blob.
    EXPECT_EQ(sealed.Text().find("hunter2"), std::string::npos);

    // The key is the user's own: a private file made on first use.
    struct stat st {};
    // The key file exists by now because sealing loaded the key.
    ASSERT_EQ(::stat((UserDataPath() + "protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    Blob opened;
    ASSERT_TRUE(CryptUnprotectData(&sealed.blob, nullptr, &bound, nullptr, nullptr, 0, &opened.blob));
    EXPECT_EQ(opened.Text(), secret);

    Blob refused;
    EXPECT_FALSE(CryptUnprotectData(&sealed.blob, nullptr, &other, nullptr, nullptr, 0, &refused.blob));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    EXPECT_FALSE(CryptUnprotectData(&sealed.blob, nullptr, nullptr, nullptr, nullptr, 0, &refused.blob));
    // One byte from each checked part: 0 is the version, 5 lies in the nonce (1 to 12) and the
    // last is in the tag. Each flip is undone afterwards, so that the next round tests a single
    // change.
    for (DWORD i : {0u, 5u, sealed.blob.cbData - 1}) {
        sealed.blob.pbData[i] ^= 1;
        EXPECT_FALSE(CryptUnprotectData(&sealed.blob, nullptr, &bound, nullptr, nullptr, 0, &refused.blob))
            << i;
        sealed.blob.pbData[i] ^= 1;
    }
    // 10 bytes are fewer than the 29 of overhead, so this is refused before any decryption.
    DATA_BLOB cut{10, sealed.blob.pbData};
    EXPECT_FALSE(CryptUnprotectData(&cut, nullptr, &bound, nullptr, nullptr, 0, &refused.blob));
    // One blob served all the refused calls, so this shows that none of them handed out a block.
    EXPECT_EQ(refused.blob.pbData, nullptr);

    // Another user's key (here: the key file replaced) opens nothing of ours.
    ASSERT_EQ(::unlink((UserDataPath() + "protect.key").c_str()), 0);
    // With the file gone, this call makes a new random key, and the tag check then fails under it.
    EXPECT_FALSE(CryptUnprotectData(&sealed.blob, nullptr, &bound, nullptr, nullptr, 0, &refused.blob));
}

TEST(DataProtection, RefusesMachineWideProtectionAndMissingArguments) {
    std::string secret = "x";
    DATA_BLOB in = Of(secret);
    Blob out;
    EXPECT_FALSE(
        CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out.blob));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out.blob));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Nothing at all is protected too.
    DATA_BLOB empty{0, nullptr};
    // The result is a blob of just the 29 bytes of overhead, which opens to zero bytes.
    ASSERT_TRUE(CryptProtectData(&empty, nullptr, nullptr, nullptr, nullptr, 0, &out.blob));
    Blob opened;
    ASSERT_TRUE(CryptUnprotectData(&out.blob, nullptr, nullptr, nullptr, nullptr, 0, &opened.blob));
    EXPECT_EQ(opened.blob.cbData, 0u);
}
