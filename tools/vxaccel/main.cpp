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

constexpr const char* kUsage = "usage: vxaccel [--config FILE] [--port-file FILE] [--log]\n";

struct Options {
    std::optional<std::string> configPath;
    std::optional<std::string> portFile;
    bool log = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--log") {
            options.log = true;
        } else if ((arg == "--config" || arg == "--port-file") && i + 1 < argc) {
            (arg == "--config" ? options.configPath : options.portFile) = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Written whole under another name and renamed, so a reader never sees part of it.
void WritePortFile(const std::string& path, std::uint16_t port) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << port << "\n";
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    std::filesystem::rename(temporary, path);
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
        server.emplace(std::move(config), std::move(log));
        std::cout << "vxaccel listening on " << server->Address() << ":" << server->Port() << std::endl;
        if (options->portFile) {
            WritePortFile(*options->portFile, server->Port());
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
