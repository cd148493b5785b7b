#pragma once

// Streams that a test hands to the code under test in place of a consumer:
// one that records what it is given and can refuse or take fewer bytes, and
// one that takes everything and keeps only the count. Both are borrowed: they
// live on the test's stack, their reference count is fixed, and Release never
// frees them.

#include "tests/support/vxtest_borrowed.h"

#include <platform/com.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vxtest {

// What both have in common: a borrowed object that answers for the stream
// interfaces, and no Read.
class BorrowedStream : public Borrowed<ISequentialStream> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
};

class RecordingStream : public BorrowedStream {
public:
    // Takes the bytes (or counts an end mark, Write(NULL, 0)) as the settings
    // below allow, then calls the write callback.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // What it took, in order.
    const std::string& Data() const { return m_data; }
    std::vector<uint8_t> Bytes() const { return {m_data.begin(), m_data.end()}; }
    // Calls of Write, end marks and refused ones included.
    int Writes() const { return m_writes; }
    // End marks, and writes of bytes after the first of them.
    int Ends() const { return m_ends; }
    int WritesAfterEnd() const { return m_writesAfterEnd; }

    // From the write numbered `write` on (counting from 1, as Writes does),
    // every write fails with `failure` and takes nothing, until StopFailing.
    void FailFrom(int write, HRESULT failure = E_FAIL);
    void StopFailing() { FailFrom(kNever); }
    // Takes at most this many bytes a call, and this many in all; beyond
    // that nothing, still answering S_OK, as a consumer that is full but does
    // not say so.
    void LimitEachWrite(size_t bytes) { m_eachWriteLimit = bytes; }
    void LimitTotal(size_t bytes) { m_totalLimit = bytes; }
    // Called inside each Write that succeeds, after it has taken its bytes.
    void OnWrite(std::function<void()> callback) { m_onWrite = std::move(callback); }
    // Forgets what it took; the settings stay.
    void Clear() { m_data.clear(); }
    void Reserve(size_t bytes) { m_data.reserve(bytes); }

private:
    static constexpr int kNever = std::numeric_limits<int>::max();

    std::string m_data;
    int m_writes = 0;
    int m_ends = 0;
    int m_writesAfterEnd = 0;
    int m_failFrom = kNever;
    HRESULT m_failure = E_FAIL;
    size_t m_eachWriteLimit = std::numeric_limits<size_t>::max();
    size_t m_totalLimit = std::numeric_limits<size_t>::max();
    std::function<void()> m_onWrite;
};

// Takes every byte and forgets it: a sink for output a test does not look
// at, and for benchmarks.
class NullStream : public BorrowedStream {
public:
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // The bytes it has taken.
    size_t Bytes() const { return m_bytes; }

private:
    size_t m_bytes = 0;
};

} // namespace vxtest
