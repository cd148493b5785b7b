// vxpanelctl: the reconfiguration of the browser's proxy and the mail
// accounts from a shell, driven as the programs page drives it: the programs
// found as the page finds them, one switch at a time, refused while the
// program runs, and the port mapping saved after every switch.
//
//   vxpanelctl [--outlook-library-version M.N] list
//   vxpanelctl [--outlook-library-version M.N] enable PROGRAM ITEM
//   vxpanelctl [--outlook-library-version M.N] disable PROGRAM ITEM
//   vxpanelctl running
//   vxpanelctl [--outlook-library-version M.N] restore-all
//
// PROGRAM is a program's id as list shows it (ie, oe, outlook2002/<profile>,
// outlook2000, outlook98, outlook98-mapi); ITEM an item's key name (LAN
// Settings, a dial-up entry, an account's key such as 00000001, an Internet
// Mail service's section). list prints tab-separated lines:
//   program <id> <name> <version>
//   item <program id> <key name> <state> <status text> <name>
// enable, disable and restore-all print the item lines after each switch.
// Exit status: 0 done; 1 a switch failed or was refused (why on standard
// error); 2 bad usage; 3 no such program or item.

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/PortManager.h"
#include "panel/reconfig/ProgramList.h"
#include "panel/reconfig/RunningPrograms.h"

#include <platform/errors.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotFound = 3;

const char* kUsageText = "usage: vxpanelctl [--outlook-library-version M.N] list\n"
                         "       vxpanelctl [--outlook-library-version M.N] enable PROGRAM ITEM\n"
                         "       vxpanelctl [--outlook-library-version M.N] disable PROGRAM ITEM\n"
                         "       vxpanelctl running\n"
                         "       vxpanelctl [--outlook-library-version M.N] restore-all\n";

struct Options {
    std::optional<std::pair<DWORD, DWORD>> outlookLibraryVersion;
    std::vector<std::string> words;
};

int Usage(const std::string& problem) {
    std::cerr << "vxpanelctl: " << problem << "\n" << kUsageText;
    return kUsage;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--outlook-library-version" && i + 1 < argc) {
            unsigned major = 0, minor = 0;
            if (std::sscanf(argv[++i], "%u.%u", &major, &minor) != 2)
                return std::nullopt;
            options.outlookLibraryVersion = std::make_pair(DWORD(major), DWORD(minor));
        } else {
            options.words.push_back(arg);
        }
    }
    return options;
}

CProgramList::VersionReader OutlookLibraryVersion(const Options& options) {
    if (!options.outlookLibraryVersion)
        return {};
    const auto version = *options.outlookLibraryVersion;
    return [version](const CString&, DWORD& major, DWORD& minor) {
        major = version.first;
        minor = version.second;
        return true;
    };
}

void PrintItem(const SInstalledProgram& program, CConfigurableItem& item) {
    std::cout << "item\t" << program.strId.str() << "\t" << item.GetKeyName().str() << "\t" << item.GetState()
              << "\t" << item.GetStatusText().str() << "\t" << item.GetName().str() << "\n";
}

int List(CProgramList& programs) {
    for (const SInstalledProgram& program : programs.GetPrograms()) {
        std::cout << "program\t" << program.strId.str() << "\t" << program.strNodeName.str() << "\t"
                  << program.strVersion.str() << "\n";
        for (int i = 0; i < program.pApp->GetItemCount(); ++i)
            PrintItem(program, *program.pApp->GetItem(i));
    }
    return 0;
}

std::string ResultText(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    switch (hr) {
    case E_HANDLE:
        return std::string("no local port is free (at most 16 mail servers) (") + code + ")";
    case E_INVALIDARG:
        return std::string("the account cannot be pointed at the local proxy (") + code + ")";
    case E_FAIL:
        return std::string("the settings could not be switched automatically (") + code + ")";
    default:
        return std::string("an error occurred (") + code + ")";
    }
}

// One switch as the programs page makes it; the caller saves the mapping.
int Switch(SInstalledProgram& program, CConfigurableItem& item, bool enable) {
    const CString& displayName = program.pApp->GetDisplayName();
    if (CRunningPrograms().IsRunning(displayName)) {
        std::cerr << "vxpanelctl: " << item.GetName().str() << ": " << displayName.str()
                  << " is running; close it and try again\n";
        return kFailed;
    }
    if (!enable && !item.HasPrevSetting()) {
        std::cerr << "vxpanelctl: " << item.GetName().str()
                  << ": acceleration was not enabled by this system; there is nothing of ours to undo\n";
        return kFailed;
    }
    const HRESULT hr = item.Transition(enable ? TRUE : FALSE, TRUE);
    PrintItem(program, item);
    if (hr != S_OK) {
        std::cerr << "vxpanelctl: " << item.GetName().str() << ": " << ResultText(hr) << "\n";
        return kFailed;
    }
    return 0;
}

CConfigurableItem* FindItem(CConfigurableApp& app, const std::string& keyName) {
    for (int i = 0; i < app.GetItemCount(); ++i)
        if (app.GetItem(i)->GetKeyName() == keyName.c_str())
            return app.GetItem(i);
    return nullptr;
}

int SwitchOne(CProgramList& programs, CPortManager& ports, const std::vector<std::string>& words) {
    if (words.size() != 3)
        return Usage(words[0] + " takes a program and an item");
    SInstalledProgram* program = programs.Find(words[1].c_str());
    if (!program) {
        std::cerr << "vxpanelctl: no program " << words[1] << "\n";
        return kNotFound;
    }
    CConfigurableItem* item = FindItem(*program->pApp, words[2]);
    if (!item) {
        std::cerr << "vxpanelctl: " << words[1] << " has no item " << words[2] << "\n";
        return kNotFound;
    }
    const int status = Switch(*program, *item, words[0] == "enable");
    ports.SaveMappings();
    return status;
}

int RestoreAll(CProgramList& programs, CPortManager& ports) {
    int status = 0;
    for (SInstalledProgram& program : programs.GetPrograms()) {
        for (int i = 0; i < program.pApp->GetItemCount(); ++i) {
            CConfigurableItem& item = *program.pApp->GetItem(i);
            if (item.GetState() != CConfigurableItem::IS_USING)
                continue;
            if (Switch(program, item, false) != 0)
                status = kFailed;
            ports.SaveMappings();
        }
    }
    return status;
}

int Running() {
    std::vector<CString> running;
    if (CRunningPrograms().Find(running) == CRunningPrograms::RP_UNKNOWN) {
        std::cerr
            << "vxpanelctl: the process detector is not available: every program counts as not running\n";
        return 0;
    }
    for (const CString& name : running)
        std::cout << name.str() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options || options->words.empty())
        return Usage("no command");
    const std::vector<std::string>& words = options->words;
    const std::string& command = words[0];
    if (command == "running")
        return words.size() == 1 ? Running() : Usage("running takes nothing more");
    if (command != "list" && command != "enable" && command != "disable" && command != "restore-all")
        return Usage("unknown command " + command);

    CPortManager ports;
    CProgramList programs(ports, OutlookLibraryVersion(*options));
    programs.Fill();
    if (command == "list")
        return words.size() == 1 ? List(programs) : Usage("list takes nothing more");
    if (command == "restore-all")
        return words.size() == 1 ? RestoreAll(programs, ports) : Usage("restore-all takes nothing more");
    return SwitchOne(programs, ports, words);
}
