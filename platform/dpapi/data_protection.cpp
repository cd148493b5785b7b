// CryptProtectData and CryptUnprotectData on AES-256-GCM (OpenSSL) under the
// user's key. A blob is: version (1 byte), nonce (12), ciphertext, tag (16).
#include "dpapi/user_key.h"

#include <platform/dpapi.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr unsigned char kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 1 + 12 + 16 = 29 bytes, which is also the size of the smallest valid blob, the one that holds no
// data.
constexpr size_t kOverhead = 1 + kNonceSize + kTagSize;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool Fail(DWORD dwError) {
    SetLastError(dwError);
    return false;
}

// Hands the bytes out in a LocalAlloc block.
BOOL Output(const std::vector<unsigned char>& bytes, DATA_BLOB* pDataOut) {
    // One byte is asked for when there is no data, so that an empty result still has a block of
    // its own. The caller releases it with LocalFree.
    auto* pb = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes.empty() ? 1 : bytes.size()));
    if (!pb)
        return FALSE;
    if (!bytes.empty())
        std::memcpy(pb, bytes.data(), bytes.size());
    // The caller's blob is written only once the block is filled, so a failed call leaves it as it
    // was.
    pDataOut->pbData = pb;
    pDataOut->cbData = static_cast<DWORD>(bytes.size());
    return TRUE;
}

// The entropy as authenticated data; none is the empty text.
bool AddEntropy(EVP_CIPHER_CTX* ctx, const DATA_BLOB* pEntropy) {
    int len = 0;
    return !pEntropy || pEntropy->cbData == 0 ||
           EVP_CipherUpdate(ctx, nullptr, &len, pEntropy->pbData, static_cast<int>(pEntropy->cbData)) == 1;
}

bool ArgumentsValid(const DATA_BLOB* pDataIn, DWORD dwFlags, const DATA_BLOB* pDataOut) {
    if (!pDataIn || !pDataOut || (pDataIn->cbData && !pDataIn->pbData))
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & CRYPTPROTECT_LOCAL_MACHINE)
        return Fail(ERROR_NOT_SUPPORTED);
    return true;
}

} // namespace

BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR, DATA_BLOB* pOptionalEntropy, PVOID, PVOID, DWORD dwFlags,
                      DATA_BLOB* pDataOut) {
    if (!ArgumentsValid(pDataIn, dwFlags, pDataOut))
        return FALSE;
    const auto key = platform::LoadUserKey();
    if (!key)
        return FALSE;
    std::vector<unsigned char> blob(kOverhead + pDataIn->cbData);
    blob[0] = kVersion;
    unsigned char* nonce = blob.data() + 1;
    unsigned char* cipher = nonce + kNonceSize;
    // For 16 bytes of data the nonce starts at 1, the ciphertext at 13 and the tag at 29, 45 bytes
    // in all. These pointers go into the vector, so it must not be resized after this.
    unsigned char* tag = cipher + pDataIn->cbData;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    // The order matters: the nonce is drawn before the cipher is set up with it, and the tag
    // exists only after the final step. A fresh nonce for each blob is essential, since GCM breaks
    // down when one repeats under the same key.
    const bool sealed =
        ctx && RAND_bytes(nonce, kNonceSize) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
        AddEntropy(ctx.get(), pOptionalEntropy) &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len, pDataIn->pbData, static_cast<int>(pDataIn->cbData)) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!sealed)
        return Fail(ERROR_GEN_FAILURE);
    return Output(blob, pDataOut);
}

BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy, PVOID, PVOID,
                        DWORD dwFlags, DATA_BLOB* pDataOut) {
    if (!ArgumentsValid(pDataIn, dwFlags, pDataOut))
        return FALSE;
    if (ppszDataDescr)
        *ppszDataDescr = nullptr;
    // The size check comes first: it protects the read of the version byte and keeps the
    // subtraction of kOverhead below from wrapping.
    if (pDataIn->cbData < kOverhead || pDataIn->pbData[0] != kVersion)
        return Fail(NTE_BAD_DATA);
    const auto key = platform::LoadUserKey();
    if (!key)
        return FALSE;
    const unsigned char* nonce = pDataIn->pbData + 1;
    const unsigned char* cipher = nonce + kNonceSize;
    const size_t cbCipher = pDataIn->cbData - kOverhead;
    // Copied because EVP_CIPHER_CTX_ctrl takes a pointer to non-const data.
    std::vector<unsigned char> tag(cipher + cbCipher, cipher + cbCipher + kTagSize);
    std::vector<unsigned char> plain(cbCipher);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    // The tag is compared in the final step, so the bytes in plain must not leave this function
    // before that succeeds. Wrong entropy, another key and altered bytes all end here with the
    // same error.
    const bool opened =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
        AddEntropy(ctx.get(), pOptionalEntropy) &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cbCipher)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) == 1;
    if (!opened)
        return Fail(NTE_BAD_DATA);
    return Output(plain, pDataOut);
}
