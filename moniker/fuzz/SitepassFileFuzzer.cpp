// The saved site credentials' file: the reader on any bytes (what it reads
// must write back and read again as the same records), then the store
// loading those bytes from its file and saving them.
#include "moniker/CredentialStore.h"
#include "moniker/SitepassFile.h"
#include "moniker/fuzz/FuzzStateRoot.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UsePrivateStateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<SSitepassRecord> records;
    ParseSitepassFile(bytes, records);
    const std::string written = FormatSitepassFile(records);
    std::vector<SSitepassRecord> again;
    if (!written.empty() && (!ParseSitepassFile(written, again) || again.size() != records.size()))
        __builtin_trap();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i].strKey != records[i].strKey || again[i].strUser != records[i].strUser ||
            again[i].strPassword != records[i].strPassword)
            __builtin_trap();

    const std::string path = (std::filesystem::path(getenv("VX_STATE_ROOT")) / "Sitepass.vlx").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    CCredentialStore store(path);
    std::string user, password;
    for (const SSitepassRecord& record : records)
        store.Lookup(record.strKey, user, password);
    return 0;
}
