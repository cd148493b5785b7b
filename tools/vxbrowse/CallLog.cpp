/*
 * Builds each call's name and fields into one JSON object on a line of its own and appends it to
 * the log file. The fields are escaped before the lock is taken; the thread and Start marks are
 * added under it, and the line goes out in one write, so lines from several threads do not mix.
 */
#include "tools/vxbrowse/CallLog.h"

#include <cstdint>

namespace vxbrowse {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Compared as unsigned, so that UTF-8 bytes from 0x80 up, negative where char is signed,
        // are copied and not escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

CallLog::Field CallLog::Result(std::string_view name, long result) {
    char text[16];
    // Narrowed to 32 bits first, so a negative result keeps eight digits where long has 64 bits:
    // -2147467260 gives 0x80004004.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(result)));
    return {name, text, false};
}

void CallLog::Write(std::string_view call, std::initializer_list<Field> fields) {
    if (!m_file)
        return;
    std::string line = "{\"call\":" + Quoted(call);
    for (const Field& field : fields)
        line += "," + Quoted(field.name) + ":" + (field.number ? field.value : Quoted(field.value));
    std::lock_guard lock(m_mutex);
    line += ",\"thread\":" + Quoted(std::this_thread::get_id() == m_bindingThread ? "binding" : "other") +
            ",\"inStart\":" + (m_inStart ? "true" : "false") + "}\n";
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
}

} // namespace vxbrowse
