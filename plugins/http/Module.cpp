// VxHttpProcessor: the module of the HTTP message processor, one new
// processor for each call.
#include "pluginmodule/PlugInModule.h"
#include "plugins/http/ClientTunnel.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    static const PlugInModule module{
        .classes = {{CLSID_VP_HTTP_ClientTunnel, "Torlesk HTTP Message Processor",
                     CreateObject<vxhttp::ClientTunnel>}}};
    return module;
}
