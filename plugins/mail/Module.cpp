// VxMailProcessor: the module of the SMTP and POP3 processors, one new
// processor for each call.
#include "Pop3Processor.h"
#include "SmtpProcessor.h"
#include "pluginmodule/PlugInModule.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    static const PlugInModule module{
        .classes = {{CLSID_SMTPProcessor, "Torlesk SMTP Processor", CreateObject<vxmail::SmtpProcessor>},
                    {CLSID_POP3Processor, "Torlesk POP3 Processor", CreateObject<vxmail::Pop3Processor>}}};
    return module;
}
