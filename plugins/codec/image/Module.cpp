// VxImageEngine: the module of the private image format engine.
#include "plugins/codec/common/Registration.h"
#include "plugins/codec/image/ImageEngine.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    using namespace vxcodec;
    // Built on the first call; later calls return the same object. The first number beside a MIME
    // type or extension is what a selection reports in nType: image/jpeg and jpg give 4, image/png
    // and png give 6.
    static const PlugInModule module = EngineModule<ImageEngine>(
        {CLSID_VxImageEngine,
         "Torlesk Image Codec Engine",
         kImageCodec,
         false,
         0,
         true,
         {{"image/gif", 3, 0},
          {"image/bmp", 1, 0},
          {"image/x-ms-bmp", 1, 0},
          {"image/pjpeg", 5, 0},
          {"image/jpeg", 4, 0},
          {"image/jpg", 4, 0},
          {"image/x-png", 6, 0},
          {"image/png", 6, 0}},
         {{"gif", 3, 0}, {"bmp", 1, 0}, {"jpg", 4, 0}, {"jpeg", 4, 0}, {"jpe", 4, 0}, {"png", 6, 0}}});
    return module;
}
