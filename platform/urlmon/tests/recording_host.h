/*
 * Hands a protocol its request and turns what comes back into text that a test can compare. The
 * protocol fetches verb, flags and body through GetBindInfo and the extra headers through
 * BeginningTransaction, then reports through the sink methods, which append to m_events and, on
 * data and result notices, pull bytes into m_body. A test fills in the public fields before it
 * starts the binding, blocks in WaitForResult and then looks at Events, Saw and Body. What is
 * recorded is guarded by m_mutex; the public fields are read without it.
 */
#pragma once

// The host side of a binding for the protocol tests: sink, bind info and the
// IHttpNegotiate service in one object that records every report (from any
// thread) in order and reads the body as a host does on each data notice.

#include "tests/support/vxtest_eventually.h"

#include <platform/code_pages.h>
#include <platform/kernel.h>
#include <platform/urlmon.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace urlmontest {

class RecordingHost final : public IInternetProtocolSink,
                            public IInternetBindInfo,
                            public IServiceProvider,
                            public IHttpNegotiate {
public:
    // The request: verb and body, the flags, the header lines the host adds.
    DWORD verb = BINDVERB_GET;
    std::string body;
    DWORD bindFlags = BINDF_ASYNCHRONOUS;
    std::string headers;
    IInternetProtocol* protocol = nullptr; // read on each data notice when set

    // Each interface is a separate base with its own address inside the object, so the cast must
    // name the one asked for. IHttpNegotiate is refused here and given out by QueryService
    // instead.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink)
            *ppv = static_cast<IInternetProtocolSink*>(this);
        else if (riid == IID_IInternetBindInfo)
            *ppv = static_cast<IInternetBindInfo*>(this);
        else if (riid == IID_IServiceProvider)
            *ppv = static_cast<IServiceProvider*>(this);
        else
            return (*ppv = nullptr, E_NOINTERFACE);
        return S_OK;
    }
    // Lives on the test's stack, longer than the protocol holds it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
        Record("progress " + std::to_string(status) + (text ? " " + platform::NarrowText(text) : ""));
        return S_OK;
    }
    // Only the first and last bits are kept, so an event does not depend on other flags: flags 13
    // (1, 4 and 8) with progress 10 is recorded as "data 5 10".
    STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG) override {
        Record("data " + std::to_string(flags & (BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION)) +
               " " + std::to_string(progress));
        Drain();
        return S_OK;
    }
    STDMETHODIMP ReportResult(HRESULT hr, DWORD error, LPCWSTR) override {
        // Must come before the lock, because Drain takes m_mutex itself and the mutex is not
        // recursive. It also puts the rest of the body in place before m_done lets the waiting
        // test go on.
        Drain();
        std::lock_guard lock(m_mutex);
        m_events.push_back("result " + std::to_string(hr) + " " + std::to_string(error));
        m_result = hr;
        m_done = true;
        m_changed.notify_all();
        return S_OK;
    }

    STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* info) override {
        *grfBINDF = bindFlags;
        // The caller's cbSize has to survive the clearing of the structure.
        const ULONG size = info->cbSize;
        *info = BINDINFO{};
        info->cbSize = size;
        info->dwBindVerb = verb;
        if (!body.empty()) {
            info->stgmedData.tymed = TYMED_HGLOBAL;
            // With GMEM_FIXED the handle is the memory's own address, so the copy needs no
            // GlobalLock. The receiver of the bind info frees the block, as pUnkForRelease stays
            // null.
            info->stgmedData.hGlobal = GlobalAlloc(GMEM_FIXED, body.size());
            std::memcpy(info->stgmedData.hGlobal, body.data(), body.size());
            info->cbstgmedData = static_cast<DWORD>(body.size());
        }
        return S_OK;
    }
    STDMETHODIMP GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) override {
        *fetched = 0;
        return S_OK;
    }

    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
        if (service == SID_IHttpNegotiate && riid == IID_IHttpNegotiate) {
            *ppv = static_cast<IHttpNegotiate*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The receiver frees the text, hence CoTaskMemAlloc. The extra character is the terminator, so
    // empty headers still give a valid empty string.
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
        const std::u16string wide = platform::WideText(headers);
        *additional = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
        std::memcpy(*additional, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    STDMETHODIMP OnResponse(DWORD, LPCWSTR, LPCWSTR, LPWSTR*) override { return S_OK; }

    // Waits (bounded) for the result; the protocol's result.
    HRESULT WaitForResult() {
        std::unique_lock lock(m_mutex);
        // The predicate covers a result that arrived before the wait began as well as spurious
        // wakeups. A timeout gives E_ABORT.
        m_changed.wait_for(lock, vxtest::kPatience, [&] { return m_done; });
        return m_done ? m_result : E_ABORT;
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Compares whole events, so "data 5" does not match "data 5 10".
    bool Saw(const std::string& event) {
        const auto events = Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::string Body() {
        std::lock_guard lock(m_mutex);
        return m_body;
    }

private:
    void Record(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // Reads until the protocol has nothing more for now.
    void Drain() {
        if (!protocol)
            return;
        char buffer[1000];
        ULONG got = 0;
        // The test for got ends the loop if Read succeeds without bytes, which would otherwise
        // spin. A body of 2500 bytes takes reads of 1000, 1000 and 500.
        while (protocol->Read(buffer, sizeof buffer, &got) == S_OK && got > 0) {
            // Locked per piece and not around Read, so a protocol that reports from inside Read
            // can still reach Record.
            std::lock_guard lock(m_mutex);
            m_body.append(buffer, got);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::string m_body;
    bool m_done = false;
    HRESULT m_result = E_PENDING;
};

} // namespace urlmontest
