#include "core/state_root.h"

#include "core/private_files.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Shared directories are created on first use, private to their maker. An
// existing one keeps its mode: a directory made read-only stays so (a
// read-only hive).
std::filesystem::path Ensure(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec))
        ::chmod(dir.c_str(), 0700);
    return dir;
}

std::optional<std::filesystem::path> Private(const std::filesystem::path& dir) {
    if (!EnsurePrivateDir(dir))
        return std::nullopt;
    return dir;
}

std::string Uid() {
    return std::to_string(::geteuid());
}

// Without $HOME the user database says where home is; a shared fallback such
// as /tmp would let other users lay out the state root before us.
std::filesystem::path Home() {
    if (const char* home = NonEmptyEnv("HOME"))
        return home;
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path StateRoot() {
    if (const char* root = NonEmptyEnv("VX_STATE_ROOT"))
        return Ensure(root);
    if (const char* data = NonEmptyEnv("XDG_DATA_HOME"))
        return Ensure(std::filesystem::path(data) / "torlesk");
    return Ensure(Home() / ".local/share/torlesk");
}

std::filesystem::path MachineDir() {
    return Ensure(StateRoot() / "machine");
}

std::optional<std::filesystem::path> UserDir() {
    return Private(StateRoot() / "users" / Uid());
}

std::optional<std::filesystem::path> RuntimeDir() {
    if (NonEmptyEnv("VX_STATE_ROOT"))
        return Private(StateRoot() / "run" / Uid());
    if (const char* run = NonEmptyEnv("XDG_RUNTIME_DIR"))
        return Private(std::filesystem::path(run) / "torlesk");
    return Private(std::filesystem::path("/tmp") / ("torlesk-" + Uid()));
}

std::optional<std::filesystem::path> RuntimeSubdir(const char* name) {
    const auto runtime = RuntimeDir();
    return runtime ? Private(*runtime / name) : std::nullopt;
}

} // namespace platform
