// The codec adapter's header recognition and pass-through on any body, with
// the reference engines registered in a private state root so that bodies
// that name their codec numbers reach them.
#include "runtime/CodecAdapter.h"

#include <platform/com.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Takes whatever it is given and keeps none of it. It lives inside an Owner, so the reference
// counts are fixed numbers and Release deletes nothing.
struct Sink : ISequentialStream {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void*, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
};

// Plays the consumer that the adapter asks for streams. In direct mode the sink is handed out at
// CreateStream; in delayed mode that call gives null and the sink comes at WriteReady.
struct Owner : ICompCtl {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crs) override {
        *crs.pdwMode = mode;
        *crs.pdwKind = 1;
        *crs.ppStream = mode == VPSTREAM_MODE_DELAYED ? nullptr : &sink;
        return S_OK;
    }
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override {
        *params.ppStream = &sink;
        return S_OK;
    }
    DWORD mode = VPSTREAM_MODE_DIRECT;
    Sink sink;
};

// Loads an engine and runs its DllRegisterServer. The module stays loaded, and a failure aborts
// the run rather than letting it go on without that engine.
void Register(const char* module) {
    const std::string path = std::string(VX_LIB_DIR) + "/" + module;
    HMODULE handle = LoadLibraryA(path.c_str());
    auto registerServer =
        handle ? reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(handle, "DllRegisterServer")) : nullptr;
    if (!registerServer || FAILED(registerServer())) {
        std::fprintf(stderr, "cannot register %s\n", path.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the final name over the X characters in place, which is why root is not
    // const.
    std::string root = (std::filesystem::temp_directory_path() / "vxfuzz.XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    // Must come before the Register calls, so that the engines are registered under the private
    // root.
    setenv("VX_STATE_ROOT", root.c_str(), 1);
    Register("VxDeflateEngine.so");
    Register("VxImageEngine.so");
    return 0;
}

// The first byte chooses the pass-through mode and the piece size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // One adapter serves all inputs, while each Owner ends with its call. Reset and both setters
    // therefore run before the first Write of a body.
    static CCodecAdapter* adapter = new CCodecAdapter;
    Owner owner;
    owner.mode = data[0] & 1 ? VPSTREAM_MODE_DELAYED : VPSTREAM_MODE_DIRECT;
    // Pieces are 1 to 128 bytes: a first byte of 0x07 selects delayed mode and pieces of 1 + 3 = 4
    // bytes.
    const size_t piece = 1 + (data[0] >> 1);
    ++data;
    --size;
    adapter->Reset();
    adapter->SetCompCtl(&owner);
    adapter->SetOutStream(&owner.sink);
    for (size_t at = 0; at < size; at += piece) {
        ULONG written = 0;
        const size_t n = std::min(piece, size - at);
        if (FAILED(adapter->Write(data + at, static_cast<ULONG>(n), &written)))
            break;
        if (written > n)
            __builtin_trap();
    }
    ULONG written = 0;
    // A null write of zero bytes ends the body. It is sent even when a failed Write left the loop
    // early.
    adapter->Write(nullptr, 0, &written);
    void* info = nullptr;
    adapter->GetInfo(&info);
    return 0;
}
