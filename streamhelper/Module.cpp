// VxStreamHelper: the module of the stream helper. Its one class hands out a
// new object of the interface asked for, and answers 1 (S_FALSE) with no
// object for any other interface and any other class.
#include "pluginmodule/PlugInModule.h"
#include "streamhelper/HelperFileStream.h"
#include "streamhelper/HelperStreamFactory.h"
#include "streamhelper/HelperTeeStream.h"

namespace {

HRESULT CreateHelperObject(REFIID riid, void** ppv) {
    if (riid == IID_IVP_HelperFileStream)
        return vxplugin::CreateObject<CHelperFileStream>(riid, ppv);
    if (riid == IID_IVP_HelperStreamFactory)
        return vxplugin::CreateObject<CHelperStreamFactory>(riid, ppv);
    if (riid == IID_IVP_HelperTeeStream)
        return vxplugin::CreateObject<CHelperTeeStream>(riid, ppv);
    return S_FALSE;
}

} // namespace

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    static const PlugInModule module{
        .classes = {{CLSID_VP_StreamHelper, "Torlesk Stream Helper Class Library", CreateHelperObject}},
        .unknownClass = S_FALSE};
    return module;
}
