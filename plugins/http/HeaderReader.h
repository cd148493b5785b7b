#pragma once

// Collects the lines of a message header from blocks of any size: the start
// line first, then the field lines with folded continuations joined, until
// the blank line. Blank lines before the start line are skipped. The header
// bytes are bounded, across the interim headers of one message too.

#include <platform/errors.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vxhttp {

class HeaderReader {
public:
    // Takes bytes up to the end of the header; used tells how many.
    HRESULT Feed(std::span<const uint8_t> input, size_t& used);
    bool Complete() const { return m_complete; }
    // The lines of the complete header; the reader then waits for another
    // header, within the same byte budget.
    std::vector<std::string> TakeLines();

private:
    HRESULT EndLine();

    std::string m_line;
    std::vector<std::string> m_lines;
    size_t m_total = 0;
    bool m_complete = false;
};

} // namespace vxhttp
