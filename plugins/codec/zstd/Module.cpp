// VxZstdEngine: the module of the Zstandard engine. It takes the general
// engine's content but is not universal: the deflate engine is that.
#include "plugins/codec/common/GeneralTypes.h"
#include "plugins/codec/zstd/ZstdEngine.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    using namespace vxcodec;
    static const PlugInModule module =
        EngineModule<ZstdEngine>({CLSID_VxZstdEngine, "Torlesk Zstandard Codec Engine", kZstdCodec, false, 0,
                                  false, kGeneralMimeTypes, kGeneralExtensions});
    return module;
}
