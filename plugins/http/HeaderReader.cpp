/*
 * Splits header bytes into lines and stops just after the blank line, leaving the body bytes to
 * the caller. Feed gathers each line across blocks and EndLine files it; once Complete is true,
 * TakeLines must be called before Feed reads further.
 */
#include "plugins/http/HeaderReader.h"

#include "plugins/http/HttpErrors.h"
#include "plugins/http/HttpText.h"

#include <cstring>
#include <utility>

namespace vxhttp {

HRESULT HeaderReader::Feed(std::span<const uint8_t> input, size_t& used) {
    used = 0;
    while (!m_complete && used < input.size()) {
        const auto* start = reinterpret_cast<const char*>(input.data() + used);
        const size_t available = input.size() - used;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t taken = newline ? static_cast<size_t>(newline - start) + 1 : available;
        // m_total never exceeds the limit, so the subtraction cannot wrap. With 65530 bytes
        // counted, 6 more fit and 7 fail.
        if (taken > kMaxHeaderBytes - m_total)
            return VXHTTP_E_HEADERTOOLARGE;
        m_total += taken;
        used += taken;
        const size_t text = newline ? taken - 1 : taken;
        if (std::memchr(start, '\0', text))
            return VXHTTP_E_BADHEADER;
        m_line.append(start, text);
        if (newline) {
            if (HRESULT hr = EndLine(); FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT HeaderReader::EndLine() {
    std::string line = std::move(m_line);
    m_line.clear();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // One CR before the line feed is optional; a CR elsewhere is refused.
    if (line.find('\r') != std::string::npos)
        return VXHTTP_E_BADHEADER;
    if (line.empty()) {
        m_complete = !m_lines.empty();
        return S_OK;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        // A folded continuation belongs to the field line before it.
        if (m_lines.size() < 2)
            return VXHTTP_E_BADHEADER;
        // "X: a" followed by a line of tab and "b" becomes "X: a b".
        std::string& previous = m_lines.back();
        previous = TrimBlanks(previous) + ' ' + TrimBlanks(line);
        return S_OK;
    }
    m_lines.push_back(std::move(line));
    return S_OK;
}

std::vector<std::string> HeaderReader::TakeLines() {
    // m_total is left alone, so interim headers use up the same budget.
    m_complete = false;
    return std::exchange(m_lines, {});
}

} // namespace vxhttp
