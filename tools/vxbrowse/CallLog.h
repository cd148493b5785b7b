#pragma once

// The ordered log of every protocol call of a binding, one JSON object a
// line: what the host called on the protocol and what the protocol reported
// to the host, with the thread it came on ("binding" for the binding thread,
// "other" for any other) and whether it came inside Start.

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vxbrowse {

class CallLog {
public:
    // Lines go to file (kept open by the caller); nullptr logs nothing.
    explicit CallLog(std::FILE* file) : m_file(file) {}

    // The thread that drives the binding and the Start call in progress.
    void SetBindingThread(std::thread::id id) { m_bindingThread = id; }
    void SetInStart(bool inStart) { m_inStart = inStart; }

    // One line: {"call":call, fields...}; a field's value is written as a
    // number when it is one of the numeric fields below, else as a string.
    struct Field {
        std::string_view name;
        std::string value;
        bool number = false;
    };
    void Write(std::string_view call, std::initializer_list<Field> fields);

    static Field Text(std::string_view name, std::string value) { return {name, std::move(value), false}; }
    static Field Number(std::string_view name, long long value) {
        return {name, std::to_string(value), true};
    }
    // An HRESULT as "0x800C0007".
    static Field Result(std::string_view name, long result);

private:
    std::FILE* m_file;
    std::mutex m_mutex;
    std::thread::id m_bindingThread;
    std::atomic<bool> m_inStart{false};
};

} // namespace vxbrowse
