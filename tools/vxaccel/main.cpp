// vxaccel: the reference accelerator server. Serves until SIGINT or SIGTERM.
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/Server.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: vxaccel [--config FILE] [--port-file FILE] [--stats-file FILE] [--log]\n";

struct Options {
    std::optional<std::string> configPath;
    std::optional<std::string> portFile;
    std::optional<std::string> statsFile;
    bool log = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--log") {
            options.log = true;
        } else if (arg == "--config" && i + 1 < argc) {
            options.configPath = argv[++i];
        } else if (arg == "--port-file" && i + 1 < argc) {
            options.portFile = argv[++i];
        } else if (arg == "--stats-file" && i + 1 < argc) {
            options.statsFile = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The ports of the HTTP, POP3 and SMTP listeners on one line, in that order (a reader that wants the
// HTTP port reads the first number). Written whole under another name and renamed, so a reader never
// sees part of it.
void WritePortFile(const std::string& path, const vxaccel::Server& server) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << server.Port(vxaccel::Protocol::Http) << " " << server.Port(vxaccel::Protocol::Pop3) << " "
             << server.Port(vxaccel::Protocol::Smtp) << "\n";
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    std::filesystem::rename(temporary, path);
}

// Statistics lines appended to a file, each written whole and flushed at once, so a reader sees every
// line of the links and requests that have ended.
vxaccel::Log StatsLog(const std::string& path) {
    auto file = std::make_shared<std::ofstream>(path, std::ios::app);
    if (!*file) {
        throw std::runtime_error("cannot write " + path);
    }
    return vxaccel::Log([file, mutex = std::make_shared<std::mutex>()](const std::string& line) {
        const std::lock_guard lock(*mutex);
        *file << line << std::endl;
    });
}

} // namespace

int main(int argc, char** argv) {
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }

    // The signals are taken by sigwait below, never delivered to the serving thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::optional<vxaccel::Server> server;
    try {
        vxaccel::Config config =
            options->configPath ? vxaccel::LoadConfig(*options->configPath) : vxaccel::Config{};
        vxaccel::Log log;
        if (options->log || config.log) {
            log = vxaccel::Log([mutex = std::make_shared<std::mutex>()](const std::string& line) {
                const std::lock_guard lock(*mutex);
                std::cerr << "vxaccel: " << line << std::endl;
            });
        }
        vxaccel::Log stats;
        if (options->statsFile) {
            stats = StatsLog(*options->statsFile);
        }
        server.emplace(std::move(config), std::move(log), std::move(stats));
        for (const vxaccel::Protocol protocol : vxaccel::kProtocols) {
            std::cout << "vxaccel listening on " << server->Address() << ":" << server->Port(protocol) << " ("
                      << vxaccel::ProtocolName(protocol) << ")\n";
        }
        std::cout << std::flush;
        if (options->portFile) {
            WritePortFile(*options->portFile, *server);
        }
    } catch (const vxaccel::ConfigError& e) {
        std::cerr << "vxaccel: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vxaccel: " << e.what() << "\n";
        return 1;
    }

    std::thread serving([&] { server->Run(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->Stop();
    serving.join();
    return 0;
}
