// VxMailProcessor: the module of the SMTP and POP3 processors, one new
// processor for each call.
#include "pluginmodule/PlugInModule.h"
#include "plugins/mail/Pop3Processor.h"
#include "plugins/mail/SmtpProcessor.h"

const vxplugin::PlugInModule& vxplugin::ThisModule() {
    static const PlugInModule module{
        .classes = {{CLSID_SMTPProcessor, "Torlesk SMTP Processor", CreateObject<vxmail::SmtpProcessor>},
                    {CLSID_POP3Processor, "Torlesk POP3 Processor", CreateObject<vxmail::Pop3Processor>}}};
    return module;
}
