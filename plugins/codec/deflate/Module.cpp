// VxDeflateEngine: the module of the general engine.
#include "plugins/codec/common/Registration.h"
#include "plugins/codec/deflate/DeflateEngine.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    using namespace vxcodec;
    static const PlugInModule module = EngineModule<DeflateEngine>(
        {CLSID_VxDeflateEngine,
         "Torlesk General Codec Engine",
         kDeflateCodec,
         true,
         0,
         false,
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
         {{"htm", 8, 0}, {"txt", 7, 0}, {"xml", 7, 0}, {"doc", 9, 0}, {"xls", 10, 0}, {"ppt", 11, 0}}});
    return module;
}
