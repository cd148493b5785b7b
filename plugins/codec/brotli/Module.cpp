// VxBrotliEngine: the module of the brotli engine. It takes the general
// engine's content but is not universal: the deflate engine is that.
#include "plugins/codec/brotli/BrotliEngine.h"
#include "plugins/codec/common/GeneralTypes.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    using namespace vxcodec;
    static const PlugInModule module =
        EngineModule<BrotliEngine>({CLSID_VxBrotliEngine, "Torlesk Brotli Codec Engine", kBrotliCodec, false,
                                    0, false, kGeneralMimeTypes, kGeneralExtensions});
    return module;
}
