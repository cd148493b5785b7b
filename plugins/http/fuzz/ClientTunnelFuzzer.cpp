// The processor on any input: a message cut into pieces at sizes taken from
// the input, with the header flushed and the remainder forwarded as the
// system's callers do, field lookups on the result, and the end marker.
#include "interfaces/IVPFieldBase.h"
#include "plugins/http/ClientTunnel.h"

#include <algorithm>
#include <cstdint>

namespace {

// Turns a byte array into one processor session; no result is compared, so a crash or a memory
// checker has to show a problem. The first two bytes choose options and piece size, and the rest
// is written as the message. ReplacingSink looks up fields and replaces a line from inside the
// callback, and once an action appears Inspect queries the field object and the flushes fill the
// NullStreams. Sink and streams live on the stack with fixed reference counts, so the processor is
// released before they go.
struct NullStream : ISequentialStream {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Reading the last byte lets a memory checker notice a block whose length runs past its
    // buffer.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pv && cb)
            last = static_cast<const uint8_t*>(pv)[cb - 1]; // touch the bytes
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    uint8_t last = 0;
};

struct ReplacingSink : IProcessorSink {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnField(int nField, IVP_FieldBase* pField, DWORD, DWORD, LPCSTR* ppszText, DWORD*) override {
        IVP_FieldBase* sub = nullptr;
        int time = 0;
        if (pField->GetField("Last-Modified", &sub) == S_OK)
            sub->GetTime(&time);
        if (nField == 8)
            *ppszText = "Last-Modified: Thu, 01 Jan 1970 00:00:40 GMT";
        return 0;
    }
};

void Inspect(IVP_FieldBase* field) {
    const char* type = nullptr;
    int n = 0;
    field->GetContentType(&type);
    field->GetContentLength(&n);
    field->GetStatusCode(&n);
    // A trailing number picks a repeat of the name: Set-Cookie1 is the second Set-Cookie line.
    for (const char* name :
         {"RequestLine:", "URI", "Set-Cookie", "Set-Cookie1", "Last-Modified", "Expires1"}) {
        IVP_FieldBase* sub = nullptr;
        if (field->GetField(name, &sub) == S_OK) {
            sub->GetValue();
            sub->GetTime(&n);
        }
    }
    for (int number : {3, 4, 7, 8, 16, 45, 46, 53}) {
        IVP_FieldBase* sub = nullptr;
        if (field->GetFieldByNumber(number, &sub) == S_OK)
            sub->GetTime(&n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t control = data[0];
    // From 1 byte (data[1] is 0) to 1786 (255 * 7 + 1); the 1 keeps the loop below moving.
    const size_t cut = 1 + data[1] * 7;
    data += 2;
    size -= 2;

    auto* processor = new vxhttp::ClientTunnel;
    ReplacingSink sink;
    NullStream header, body;
    processor->Advice(&sink, 2);
    IVP_FieldBase* field = nullptr;
    processor->GetField(&field);
    if (control & 1)
        field->SetContentLength(control);
    if (control & 2) {
        field->SetQualityFactor(control);
        field->SetUserID("user");
    }
    bool bFlushed = false;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(size - at, cut);
        ULONG written = 0;
        if (FAILED(processor->Write(data + at, static_cast<ULONG>(n), &written)))
            break;
        at += n;
        int action = 0;
        processor->GetAction(&action);
        if (action != 0 && !bFlushed) {
            bFlushed = true;
            Inspect(field);
            // With bit 4 clear the header is first asked for after the end marker; bit 8 set holds
            // the body back in the same way.
            if (control & 4)
                processor->FlushHeader(&header);
            if (!(control & 8))
                processor->FlushRemainder(&body);
        }
    }
    ULONG written = 0;
    // Sent after a failed Write too, so the end marker also meets a processor that has already
    // given an error.
    processor->Write(nullptr, 0, &written);
    if (bFlushed) {
        processor->FlushHeader(&header);
        processor->FlushRemainder(&body);
    }
    processor->Release();
    return 0;
}
