// VxDeflateEngine: the module of the general engine, the universal one.
#include "plugins/codec/common/GeneralTypes.h"
#include "plugins/codec/deflate/DeflateEngine.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    using namespace vxcodec;
    static const PlugInModule module =
        EngineModule<DeflateEngine>({CLSID_VxDeflateEngine, "Torlesk General Codec Engine", kDeflateCodec,
                                     true, 0, false, kGeneralMimeTypes, kGeneralExtensions});
    return module;
}
