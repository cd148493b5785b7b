#include "tests/support/vxtest_accel_server.h"

#include "tests/support/vxtest.h"

#include <fstream>

namespace vxtest {

namespace fs = std::filesystem;

AccelServer::AccelServer(const std::string& configText, std::vector<std::string> arguments,
                         std::vector<std::string> wrapper)
    : m_folder(NewFolder(configText)),
      m_process(Command(m_folder, std::move(arguments), std::move(wrapper))) {
    if (m_process.WaitForFile(m_folder / "port"))
        std::ifstream(m_folder / "port") >> m_port >> m_pop3Port >> m_smtpPort;
}

AccelServer::~AccelServer() {
    m_process.Stop();
}

fs::path AccelServer::NewFolder(const std::string& configText) {
    const fs::path folder = NewStatePath("vxaccel");
    fs::create_directories(folder);
    std::ofstream(folder / "vxaccel.conf") << configText;
    return folder;
}

std::vector<std::string> AccelServer::Command(const fs::path& folder, std::vector<std::string> arguments,
                                              std::vector<std::string> wrapper) {
    std::vector<std::string> command = std::move(wrapper);
    for (const std::string& argument :
         {BinDir() + "/vxaccel", std::string("--config"), (folder / "vxaccel.conf").string(),
          std::string("--port-file"), (folder / "port").string()})
        command.push_back(argument);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace vxtest
