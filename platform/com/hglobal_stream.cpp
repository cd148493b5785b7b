// A stream over a global memory block, as request bodies and other storage
// media travel. The block holds exactly the stream's bytes: writing past the
// end grows it, SetSize sets it. Several threads may use one stream.
#include <platform/kernel.h>
#include <platform/ole.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// {F0E1D2C3-5A6B-4C7D-8E9F-0A1B2C3D4E5F}: our own identifier, which only
// GetHGlobalFromStream asks for, to know a stream of this kind.
constexpr IID kIID_GlobalMemoryStream = {
    0xF0E1D2C3, 0x5A6B, 0x4C7D, {0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

// The block and whether the last stream on it frees it, shared by clones.
struct SharedBlock {
    // Guards the handle and also the position of every stream on this block, so one lock covers a
    // whole read or write.
    std::mutex mutex;
    HGLOBAL handle = nullptr;
    bool deleteOnRelease = false;
    // Counts streams, not references to them. It starts at 1 for the stream that
    // CreateStreamOnHGlobal makes, and Clone adds one for each further stream.
    std::atomic<ULONG> users{1};

    // The last stream deletes this record in either case, but without deleteOnRelease the memory
    // block itself stays with whoever holds its handle.
    void Release() {
        if (--users == 0) {
            if (deleteOnRelease)
                GlobalFree(handle);
            delete this;
        }
    }
};

class GlobalMemoryStream final : public IStream {
public:
    // Takes over a user count that the caller has already made and does not add one itself.
    GlobalMemoryStream(SharedBlock* block, ULONGLONG position) : m_block(block), m_position(position) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream ||
            riid == kIID_GlobalMemoryStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because no member may be read after the deletion. The block
        // is let go first, while m_block can still be reached.
        const ULONG left = --m_references;
        if (left == 0) {
            m_block->Release();
            delete this;
        }
        return left;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_block->mutex);
        const SIZE_T size = GlobalSize(m_block->handle);
        // A position past the end, which Seek allows, must be caught before the subtraction, which
        // would wrap round. With 10 bytes, position 8 and cb 5 this gives 2; at position 12 it
        // gives 0. A short read still returns S_OK.
        const ULONG count =
            m_position >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - m_position));
        if (count) {
            std::memcpy(pv, static_cast<BYTE*>(GlobalLock(m_block->handle)) + m_position, count);
            GlobalUnlock(m_block->handle);
        }
        m_position += count;
        if (pcbRead)
            *pcbRead = count;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        // Cleared first so that each failure below reports nothing written.
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_block->mutex);
        // With 10 bytes, position 8 and cb 5 the block grows to 13. After a seek past the end, the
        // gap before the new bytes reads as zeros, because Resize asks for zeroed memory. The
        // growth must come before GlobalLock, since it may replace the handle.
        if (m_position + cb > GlobalSize(m_block->handle) && !Resize(m_position + cb))
            return E_OUTOFMEMORY;
        if (cb) {
            std::memcpy(static_cast<BYTE*>(GlobalLock(m_block->handle)) + m_position, pv, cb);
            GlobalUnlock(m_block->handle);
        }
        m_position += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
        std::lock_guard lock(m_block->mutex);
        LONGLONG base = 0;
        switch (dwOrigin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<LONGLONG>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<LONGLONG>(GlobalSize(m_block->handle));
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // A target past the end is accepted and does not grow the block; only a later write does.
        // A negative one fails and leaves the position as it was.
        const LONGLONG target = base + dlibMove.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (plibNewPosition)
            plibNewPosition->QuadPart = m_position;
        return S_OK;
    }

    // The position does not move. After a cut below it, Read returns no bytes until the stream is
    // sought back or grown.
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
        std::lock_guard lock(m_block->mutex);
        return Resize(libNewSize.QuadPart) ? S_OK : E_OUTOFMEMORY;
    }

    // Works through Read, which holds the lock for one piece at a time, and never holds it while
    // calling pstm. The target may therefore be a clone on this same block, whose Write takes the
    // same non-recursive mutex. In return, other threads can change the stream between pieces.
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override {
        if (!pstm)
            return STG_E_INVALIDPOINTER;
        ULONGLONG read = 0, written = 0;
        BYTE buffer[4096];
        HRESULT hr = S_OK;
        while (read < cb.QuadPart) {
            ULONG got = 0, put = 0;
            // For cb = 5000 the pieces are 4096 and then 904 bytes.
            hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(sizeof buffer, cb.QuadPart - read)),
                      &got);
            // Reaching the end before cb bytes is a success; the counts tell the caller how much
            // there was.
            if (FAILED(hr) || got == 0)
                break;
            read += got;
            hr = pstm->Write(buffer, got, &put);
            written += put;
            // These bytes have already left this stream, so after a short or failed write the read
            // count is larger than the written one.
            if (FAILED(hr) || put < got)
                break;
        }
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return FAILED(hr) ? hr : S_OK;
    }

    // Writes go straight into the block, so there is nothing to commit.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD) override {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_block->mutex);
        *pstatstg = {};
        // Only the type and size are filled in. The name stays null whatever the flags ask, so the
        // caller has no name to free.
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = GlobalSize(m_block->handle);
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        // Counted on behalf of the new stream, whose Release gives it back. The clone starts at
        // this stream's position, and from then on the two move separately while sharing the
        // bytes.
        ++m_block->users;
        std::lock_guard lock(m_block->mutex);
        *ppstm = new GlobalMemoryStream(m_block, m_position);
        return S_OK;
    }

    // The value holds only until the next resize, which may put another handle in its place.
    HGLOBAL Handle() const {
        std::lock_guard lock(m_block->mutex);
        return m_block->handle;
    }

private:
    ~GlobalMemoryStream() = default;

    // Called with the block's lock held.
    bool Resize(ULONGLONG size) {
        // Keeps the cast below from cutting off a size that SIZE_T cannot hold.
        if (size > SIZE_MAX)
            return false;
        // A failed reallocation leaves the old block valid, so the handle is replaced only on
        // success and the stream keeps its contents.
        HGLOBAL resized = GlobalReAlloc(m_block->handle, static_cast<SIZE_T>(size), GMEM_ZEROINIT);
        if (!resized)
            return false;
        m_block->handle = resized;
        return true;
    }

    SharedBlock* m_block;
    // The first reference belongs to whoever receives the new stream.
    std::atomic<ULONG> m_references{1};
    ULONGLONG m_position;
};

} // namespace

// A null hGlobal means a new, empty block. If fDeleteOnRelease is false, that block outlives the
// stream and the caller has to fetch its handle with GetHGlobalFromStream and free it.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    const bool owned = hGlobal == nullptr;
    if (owned && !(hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0)))
        return E_OUTOFMEMORY;
    if (!owned) {
        // A valid empty block also has size 0, so only the last error tells it from a bad handle.
        // It is cleared first so that an older error is not mistaken for this one.
        SetLastError(NO_ERROR);
        if (GlobalSize(hGlobal) == 0 && GetLastError() == ERROR_INVALID_HANDLE)
            return E_INVALIDARG;
    }
    auto* block = new SharedBlock;
    block->handle = hGlobal;
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = new GlobalMemoryStream(block, 0);
    return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!pstm || !phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    // The private identifier serves as a type check: only a stream of this class answers it, which
    // makes the cast below valid. The reference gained is given back, and the caller gets the
    // handle without any ownership.
    IStream* ours = nullptr;
    if (FAILED(pstm->QueryInterface(kIID_GlobalMemoryStream, reinterpret_cast<void**>(&ours))))
        return E_INVALIDARG;
    *phglobal = static_cast<GlobalMemoryStream*>(ours)->Handle();
    ours->Release();
    return S_OK;
}
