#pragma once

// The result of decoding one record of a file that other processes write: the
// record, or why it was refused. A damaged or hostile record is refused with
// a reason and never read beyond its bytes.

#include <optional>
#include <utility>

namespace platform {

template <class T> class Decoded {
public:
    Decoded(T value) : m_value(std::move(value)) {}
    static Decoded Refused(const char* reason) { return Decoded(reason); }

    explicit operator bool() const { return m_value.has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    // A fixed text saying why the record was refused; null for a record.
    const char* Reason() const { return m_reason; }

private:
    explicit Decoded(const char* reason) : m_reason(reason) {}

    std::optional<T> m_value;
    const char* m_reason = nullptr;
};

} // namespace platform
