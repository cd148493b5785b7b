// VxDeflateEngine: the plug-in exports of the general engine.
#include "plugins/codec/common/ModuleExports.h"
#include "plugins/codec/common/Registration.h"
#include "plugins/codec/deflate/DeflateEngine.h"

using namespace vxcodec;

namespace {

EngineRegistration Registration() {
    return {CLSID_VxDeflateEngine,
            "Torlesk General Codec Engine",
            kDeflateCodec,
            true,
            0,
            {{"text/", 7, 0},
             {"javascript", 7, 0},
             {"xml", 7, 0},
             {"postscript", 7, 0},
             {"pdf", 7, 0},
             {"msword", 9, 0},
             {"excel", 10, 0},
             {"powerpoint", 11, 0},
             {"octet-stream", 13, 0},
             {"http_header", 14, 0}},
            {{"htm", 8, 0}, {"txt", 7, 0}, {"xml", 7, 0}, {"doc", 9, 0}, {"xls", 10, 0}, {"ppt", 11, 0}}};
}

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return GetEngineObject<DeflateEngine>(CLSID_VxDeflateEngine, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    return RegisterEngine(Registration(), reinterpret_cast<const void*>(&DllRegisterServer));
}

STDAPI DllUnregisterServer() {
    return UnregisterEngine(CLSID_VxDeflateEngine);
}
