#pragma once

// The IVPEngine object shared by the reference engines: reference counting,
// Init and CleanUp, and the failure rules; a Job does the work of one Init.
// After a failure the job answers every further Write with the same failure.

#include "interfaces/IVPEngine.h"
#include "plugins/codec/common/EngineError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace vxcodec {

class Job {
public:
    virtual ~Job() = default;
    virtual void Write(std::span<const uint8_t> data) = 0;
    // The end of the input (Write(NULL, 0)).
    virtual void Finish() = 0;
    // An engine-owned description of the job (GetInfo), or nullptr.
    virtual void* Info() { return nullptr; }
    virtual HRESULT ExtractBitmap(BYTE* pBuffer, DWORD cbLength);
};

class Engine : public IVPEngine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Init(VPENGINE_INITDATA* pInitData, DWORD cbSize, void* pReserved) override;
    STDMETHODIMP CleanUp() override;
    STDMETHODIMP Unused1() override { return E_NOTIMPL; }
    STDMETHODIMP GetInfo(void** ppInfo) override;
    STDMETHODIMP ExtractBitmap(BYTE* pBuffer, DWORD cbLength) override;

protected:
    virtual ~Engine() = default;
    virtual std::unique_ptr<Job> MakeCompressor(const VPENGINE_INITDATA& init) = 0;
    virtual std::unique_ptr<Job> MakeDecompressor(const VPENGINE_INITDATA& init) = 0;

private:
    std::atomic<ULONG> m_refs = 1;
    std::unique_ptr<Job> m_job;
    HRESULT m_failure = S_OK;
    bool m_finished = false;
};

// Runs a step of a job and turns what it throws into an HRESULT.
template <class F> HRESULT Guarded(F&& step) noexcept {
    try {
        step();
        return S_OK;
    } catch (const EngineError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace vxcodec
