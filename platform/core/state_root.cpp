#include "core/state_root.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Directories are created on first use, private to the user. An existing
// one keeps its mode: a directory made read-only stays so (a read-only hive).
std::filesystem::path Ensure(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec))
        ::chmod(dir.c_str(), 0700);
    return dir;
}

std::string Uid() {
    return std::to_string(::getuid());
}

} // namespace

std::filesystem::path StateRoot() {
    if (const char* root = NonEmptyEnv("VX_STATE_ROOT"))
        return Ensure(root);
    if (const char* data = NonEmptyEnv("XDG_DATA_HOME"))
        return Ensure(std::filesystem::path(data) / "torlesk");
    const char* home = NonEmptyEnv("HOME");
    return Ensure(std::filesystem::path(home ? home : "/tmp") / ".local/share/torlesk");
}

std::filesystem::path MachineDir() {
    return Ensure(StateRoot() / "machine");
}

std::filesystem::path UserDir() {
    return Ensure(StateRoot() / "users" / Uid());
}

std::filesystem::path RuntimeDir() {
    if (NonEmptyEnv("VX_STATE_ROOT"))
        return Ensure(StateRoot() / "run" / Uid());
    if (const char* run = NonEmptyEnv("XDG_RUNTIME_DIR"))
        return Ensure(std::filesystem::path(run) / "torlesk");
    return Ensure(std::filesystem::path("/tmp") / ("torlesk-" + Uid()));
}

} // namespace platform
