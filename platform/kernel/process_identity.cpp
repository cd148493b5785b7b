#include "kernel/process_identity.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

struct ProcessStat {
    char state = 0;
    uint64_t startTime = 0;
};

// Fields 3 (state) and 22 (start time in clock ticks since boot) of
// /proc/<pid>/stat; the command name in field 2 may hold blanks and
// parentheses, so parsing starts after its last ')'.
bool ReadStat(uint32_t pid, ProcessStat& stat) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return false;
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string skipped;
    fields >> stat.state;
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    fields >> stat.startTime;
    return static_cast<bool>(fields);
}

// The process's own id and start time, read once: every check of an unnamed
// mutex's owner asks for them. A child made by fork() reads its own.
struct SelfIdentity {
    uint32_t pid = 0;
    uint64_t startTime = 0;

    void Read() {
        pid = static_cast<uint32_t>(::getpid());
        ProcessStat stat;
        startTime = ReadStat(pid, stat) ? stat.startTime : 0;
    }
};

SelfIdentity& Self();

void ReadSelfInChild() {
    Self().Read();
}

SelfIdentity& Self() {
    // Never destroyed: threads still running at exit keep using it.
    static SelfIdentity& self = *[] {
        auto* identity = new SelfIdentity;
        identity->Read();
        pthread_atfork(nullptr, nullptr, ReadSelfInChild);
        return identity;
    }();
    return self;
}

} // namespace

pid_t CurrentPid() {
    return static_cast<pid_t>(Self().pid);
}

OwnerId ProcessOwner(DWORD tid) {
    const SelfIdentity& self = Self();
    return {self.pid, tid, self.startTime};
}

bool ProcessAlive(const OwnerId& owner) {
    if (owner.SameProcess(ProcessOwner()))
        return true;
    ProcessStat stat;
    if (ReadStat(owner.pid, stat))
        return stat.state != 'Z' && stat.state != 'X' && stat.startTime == owner.startTime;
    // Without /proc, only the id can be asked after: never take a live
    // process's mutex for a dead one's.
    return ::kill(static_cast<pid_t>(owner.pid), 0) == 0 || errno == EPERM;
}

} // namespace platform
