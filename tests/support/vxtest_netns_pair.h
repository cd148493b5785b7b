#pragma once

// Two network namespaces of the test's own, A and B, joined by a veth pair
// with addresses of a private range: a second machine on a wire, for tests of
// who may call a local service. Both ends are made inside their namespaces,
// so the machine's own interfaces never change. Making them needs root and
// `ip netns`; a test skips with Problem() when the pair is not Ready().
//
// The namespaces are deleted when the object goes (declare it before the
// processes that run in it, so they end first), and ones left by a test
// process that died are deleted by the next pair made on the machine.

#include <string>
#include <vector>

namespace vxtest {

class NetnsPair {
public:
    enum Side { kA, kB };

    NetnsPair();
    ~NetnsPair();
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool Ready() const { return m_problem.empty(); }
    // Why the pair could not be made (not root, no `ip netns`, ...).
    const std::string& Problem() const { return m_problem; }

    // The namespace's name, and its end's address on the wire.
    const std::string& Name(Side side) const { return m_names[side]; }
    const char* Address(Side side) const { return side == kA ? "10.203.0.1" : "10.203.0.2"; }
    // The command prefix that runs a program inside the namespace.
    std::vector<std::string> Exec(Side side) const;

private:
    bool Make();
    void Delete();

    std::string m_names[2];
    std::string m_problem;
};

} // namespace vxtest
