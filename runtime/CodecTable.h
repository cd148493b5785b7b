#pragma once

// The codec table: what HKLM\SOFTWARE\Torlesk\CODEC says of each codec engine
// (its codec number, the content types and file extensions it handles, and
// whether it is a universal engine), one entry per subkey in the order the
// registry enumerates them. Built once per process under its lock; after
// that it never changes and is read without the lock.

#include <platform/com.h>

#include <vector>

struct CODEC_TYPE_INFO {
    INT nType;       // internal type code; -1 when missing
    char szName[16]; // a fragment matched as a substring; stored lower case
    DWORD dwFlags;   // OR-ed into the engine's initialisation flags
};

struct CODEC_INFO {
    CLSID clsid; // GUID_NULL when the subkey's name is not a class identifier
    DWORD dwCodecID;
    DWORD dwUniversal; // 1 or 0
    DWORD dwUniversalFlags;
    // 1 when the engine's output decodes to something other than its input
    // (a picture recompressed at a quality): never for bytes that must survive.
    DWORD dwLossy;
    std::vector<CODEC_TYPE_INFO> MimeTypes;
    std::vector<CODEC_TYPE_INFO> ExtensionTypes;
};

// Builds the table once per process: S_OK (or another success) when built;
// CO_E_CLSREG_INCONSISTENT when the CODEC key cannot be opened or queried;
// E_FAIL when it has no subkeys. A failed build is tried again next time.
HRESULT EnsureCodecTable();

// The built table; empty before a successful EnsureCodecTable.
const std::vector<CODEC_INFO>& GetCodecTable();

// The class identifier of the first engine with the codec number: S_OK or E_FAIL.
HRESULT FindCodecById(DWORD dwCodecID, CLSID* pClsid);
const CODEC_INFO* FindCodecEntry(REFCLSID clsid);
BOOL IsRegisteredCodec(REFCLSID clsid);
// The class identifiers of the engines that give back every byte they were
// given, in table order: the candidates for content that must arrive intact.
std::vector<CLSID> GetLosslessCodecs();

// Type matching on one entry. Each gives the matched type code and flags.
// By type code: the extension entries first, then the MIME entries.
bool MatchCodecType(const CODEC_INFO& info, INT nType, DWORD* pdwFlags);
// By MIME text (at most 127 bytes of it, compared in lower case).
bool MatchCodecMimeType(const CODEC_INFO& info, const char* pszMimeType, INT* pnType, DWORD* pdwFlags);
// By file-name extension (the same rules over the extension entries).
bool MatchCodecExtension(const CODEC_INFO& info, const char* pszExtension, INT* pnType, DWORD* pdwFlags);
