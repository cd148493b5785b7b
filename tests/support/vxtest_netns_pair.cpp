/*
 * Builds the pair by running the ip program step by step and stopping at the first step that
 * fails. The constructor picks names that hold the process id, sweeps away namespaces of dead test
 * processes, then calls Make; a failure leaves its text in m_problem, which Ready() looks at.
 * Delete runs after a failed Make and again in the destructor, so it has to cope with names that
 * are empty or name nothing.
 */
#include "tests/support/vxtest_netns_pair.h"

#include "tests/support/vxtest_child_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vxtest {

namespace {

constexpr const char* kPrefix = "vxtest-";

// "ip" with its arguments, run to its end; its diagnostics when it failed.
bool Ip(std::vector<std::string> arguments, std::string& problem) {
    arguments.insert(arguments.begin(), FindProgram("ip"));
    const ProgramResult run = RunProgram(arguments);
    if (run.status == 0)
        return true;
    std::string command;
    for (const std::string& argument : arguments)
        command += (command.empty() ? "" : " ") + argument;
    problem = command + ": " + (run.err.empty() ? "exit status " + std::to_string(run.status) : run.err);
    return false;
}

// Namespaces named for a test process that no longer runs ("vxtest-PID-...").
void DeleteLeftOvers() {
    const ProgramResult list = RunProgram({FindProgram("ip"), "netns", "list"});
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // "vxtest-412-1-a (id: 0)" is cut at the space; in a line without one, find gives npos and
        // the whole line is the name.
        const std::string name = line.substr(0, line.find(' '));
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        // atol stops at the dash: "vxtest-412-1-a" gives 412. Without digits it gives 0, which
        // must not reach kill, where 0 means the caller's own process group.
        const pid_t owner =
            static_cast<pid_t>(std::atol(name.c_str() + std::char_traits<char>::length(kPrefix)));
        // Signal 0 tests for existence alone. EPERM would mean the process runs under another
        // user, so ESRCH is required before deleting.
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
            RunProgram({FindProgram("ip"), "netns", "delete", name});
    }
}

} // namespace

NetnsPair::NetnsPair() {
    // The names are still empty here, so the destructor runs no command.
    if (::geteuid() != 0) {
        m_problem = "network namespaces need root";
        return;
    }
    // The counter keeps several pairs of one process apart: process 412 makes vxtest-412-1-a, then
    // vxtest-412-2-a.
    static int s_pairs = 0;
    const std::string stem = kPrefix + std::to_string(::getpid()) + "-" + std::to_string(++s_pairs);
    m_names[kA] = stem + "-a";
    m_names[kB] = stem + "-b";
    DeleteLeftOvers();
    if (!Make())
        Delete();
}

NetnsPair::~NetnsPair() {
    Delete();
}

bool NetnsPair::Make() {
    std::string problem;
    bool made = Ip({"netns", "add", m_names[kA]}, problem) && Ip({"netns", "add", m_names[kB]}, problem) &&
                Ip({"link", "add", "veth-a", "netns", m_names[kA], "type", "veth", "peer", "name", "veth-b",
                    "netns", m_names[kB]},
                   problem);
    for (Side side : {kA, kB}) {
        const std::string end = side == kA ? "veth-a" : "veth-b";
        made = made &&
               Ip({"-n", m_names[side], "addr", "add", std::string(Address(side)) + "/30", "dev", end},
                  problem) &&
               Ip({"-n", m_names[side], "link", "set", end, "up"}, problem) &&
               Ip({"-n", m_names[side], "link", "set", "lo", "up"}, problem);
    }
    if (!made)
        m_problem = "cannot make a network namespace pair: " + problem;
    return made;
}

// Deleting a namespace deletes its end of the pair, and with it the other end.
void NetnsPair::Delete() {
    // After a partial Make some namespaces do not exist and deleting them fails; that text is
    // dropped so that m_problem keeps the real cause.
    std::string ignored;
    for (const std::string& name : m_names)
        if (!name.empty())
            Ip({"netns", "delete", name}, ignored);
}

std::vector<std::string> NetnsPair::Exec(Side side) const {
    return {FindProgram("ip"), "netns", "exec", m_names[side]};
}

} // namespace vxtest
