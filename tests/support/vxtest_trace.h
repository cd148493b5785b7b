#pragma once

// The debug trace (platform/trace.h) written to a file of the test's state
// root, for tests that look at the lines a component traces.

#include "tests/support/vxtest.h"

#include <platform/trace.h>

#include <fstream>
#include <string>
#include <vector>

namespace vxtest {

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Traces the areas into a new file for the life of the object; the trace is
// off again afterwards.
class ScopedTrace {
public:
    explicit ScopedTrace(const char* areas) : m_path(NewPath()) { VxTraceSetup(areas, m_path.c_str()); }
    ~ScopedTrace() { VxTraceSetup(nullptr, nullptr); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

    const std::string& Path() const { return m_path; }
    std::vector<std::string> Lines() const { return ReadLines(m_path); }
    // The texts of the lines of one area, in order.
    std::vector<std::string> Texts(const std::string& area) const {
        std::vector<std::string> texts;
        for (const std::string& line : Lines()) {
            // <time> <pid> <tid> <area> <text>
            size_t at = 0;
            for (int field = 0; field < 3 && at != std::string::npos; ++field)
                at = line.find(' ', at + 1);
            if (at != std::string::npos && line.compare(at + 1, area.size() + 1, area + " ") == 0)
                texts.push_back(line.substr(at + area.size() + 2));
        }
        return texts;
    }

private:
    static std::string NewPath() {
        static int counter = 0;
        return StateRoot() + "/trace." + std::to_string(++counter);
    }

    std::string m_path;
};

} // namespace vxtest
