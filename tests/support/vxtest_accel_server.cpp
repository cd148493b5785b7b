/*
 * Runs the server as a child process and learns about it through files in a new folder. The
 * constructor writes the configuration, starts the program and reads the ports from the port file;
 * RequestStats later polls the statistics file.
 */
#include "tests/support/vxtest_accel_server.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxtest {

namespace fs = std::filesystem;

AccelServer::AccelServer(const std::string& configText, std::vector<std::string> arguments,
                         std::vector<std::string> wrapper)
    : m_folder(NewFolder(configText)),
      m_process(Command(m_folder, std::move(arguments), std::move(wrapper))) {
    // The wait also ends when the process ends; without the file the ports keep their 0.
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
    // The wrapper's program must come first, as it is the one started; the server and its options
    // become its last arguments.
    std::vector<std::string> command = std::move(wrapper);
    for (const std::string& argument :
         {BinDir() + "/vxaccel", std::string("--config"), (folder / "vxaccel.conf").string(),
          std::string("--port-file"), (folder / "port").string(), std::string("--stats-file"),
          (folder / "stats").string()})
        command.push_back(argument);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string AccelServer::RequestStats(const std::string& url) const {
    // The closing quote keeps a request for "/a" from matching "/ab".
    const std::string key = " url=\"" + url + "\" ";
    std::string found;
    Eventually([&] {
        // Opened anew in each round, to see lines added since the last one.
        std::ifstream file(m_folder / "stats");
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("request ", 0) == 0 && line.find(key) != std::string::npos) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

unsigned long long AccelServer::StatsValue(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    EXPECT_NE(at, std::string::npos) << key << " in " << line;
    // The 2 covers the space and the "=": for key "in" in " in=42 out=7", the text from 4 on is
    // read, and stoull stops after 42.
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + key.size() + 2));
}

} // namespace vxtest
