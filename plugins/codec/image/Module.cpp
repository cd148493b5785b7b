// VxImageEngine: the plug-in exports of the private image format engine.
#include "plugins/codec/common/ModuleExports.h"
#include "plugins/codec/common/Registration.h"
#include "plugins/codec/image/ImageEngine.h"

using namespace vxcodec;

namespace {

EngineRegistration Registration() {
    return {CLSID_VxImageEngine,
            "Torlesk Image Codec Engine",
            kImageCodec,
            false,
            0,
            {{"image/gif", 3, 0},
             {"image/bmp", 1, 0},
             {"image/x-ms-bmp", 1, 0},
             {"image/pjpeg", 5, 0},
             {"image/jpeg", 4, 0},
             {"image/jpg", 4, 0},
             {"image/x-png", 6, 0},
             {"image/png", 6, 0}},
            {{"gif", 3, 0}, {"bmp", 1, 0}, {"jpg", 4, 0}, {"jpeg", 4, 0}, {"jpe", 4, 0}, {"png", 6, 0}}};
}

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return GetEngineObject<ImageEngine>(CLSID_VxImageEngine, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    return RegisterEngine(Registration(), reinterpret_cast<const void*>(&DllRegisterServer));
}

STDAPI DllUnregisterServer() {
    return UnregisterEngine(CLSID_VxImageEngine);
}
