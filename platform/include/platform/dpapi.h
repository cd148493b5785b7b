#pragma once

// Data protection for the user's secrets kept in files (the saved site
// passwords): CryptProtectData turns bytes into a blob that only the same
// user can turn back with CryptUnprotectData. Here the blob is sealed with
// AES-256-GCM under a key of the user's own (a random key in a 0600 file of
// the user's data folder, made on first use); the optional entropy is bound
// to the blob as authenticated data, so a blob only opens with the same
// entropy. A blob that was changed, or sealed by another user or with other
// entropy, does not open.

#include <platform/kernel.h>
#include <platform/types.h>

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;

// dwFlags: no prompt can be shown (always so here).
#define CRYPTPROTECT_UI_FORBIDDEN 0x1
// Protection for every user of the machine: not offered (ERROR_NOT_SUPPORTED).
#define CRYPTPROTECT_LOCAL_MACHINE 0x4

// Failures set the last error: NTE_BAD_DATA for a blob that does not open,
// ERROR_INVALID_PARAMETER for missing arguments, ERROR_ACCESS_DENIED when
// the user's key cannot be had (a data folder or key file not the user's
// alone). The output's pbData is freed with LocalFree. The description and
// the prompt structure are not kept (pass NULL).
#define NTE_BAD_DATA 0x80090005u
VXAPI BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                            PVOID pvReserved, PVOID pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
VXAPI BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                              PVOID pvReserved, PVOID pPromptStruct, DWORD dwFlags, DATA_BLOB* pDataOut);
