// A message sent through the SMTP processor with the general codec engine as
// the proxy's SMTP connection drives it, then fetched through the POP3
// processor with the codec adapter as the POP3 connection drives it, reaches
// the mail client exactly as it was written.
#include "plugins/codec/deflate/DeflateEngine.h"
#include "plugins/mail/TransferEncoding.h"
#include "plugins/mail/tests/MailTestDoubles.h"
#include "runtime/CodecAdapter.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_modules.h"

#include <gtest/gtest.h>

#include <string>

namespace vxmail::test {
namespace {

// The connections' ICompCtl: every stream request goes to the processor's provider.
struct ProviderCompCtl : Borrowed<ICompCtl> {
    // Answers with the kind and mode the caller reads back, then fetches the stream. The backup
    // stream is optional for the caller, and is set to null when asked for, as none is offered
    // here.
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS params) override {
        if (params.ppBackupStream)
            *params.ppBackupStream = nullptr;
        *params.pdwKind = 1;
        *params.pdwMode = (params.dwFlags & VPSTREAM_MODE_DELAYED) ? 2 : 1;
        // Without a provider there is nowhere to write, so the request fails. The owning sink sets
        // the provider before it hands out a part's stream.
        return provider ? provider->GetStream(params.ppStream) : E_FAIL;
    }
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override {
        if (params.ppBackupStream)
            *params.ppBackupStream = nullptr;
        // The same provider serves this path, so output goes to the same place whether the stream
        // is asked for at creation or later.
        return provider ? provider->GetStream(params.ppStream) : E_FAIL;
    }
    // Borrowed, and replaced for each part by the sink that owns this object.
    IVP_StreamProvider* provider = nullptr;
};

// Makes a new engine for each part and keeps the reference to it. The processor gets the bare
// pointer, so the engine has to stay alive until the next part is asked for or the sink is
// destroyed.
struct CompressingSink : Borrowed<IMessageSink> {
    STDMETHODIMP GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART*,
                               ISequentialStream** ppOut) override {
        // Set before Init, because the engine is given this owner as its ICompCtl and may ask it
        // for a stream from then on.
        owner.provider = pProvider;
        *ppOut = nullptr;
        if (engine)
            engine->Release();
        // Cleared so that a failed creation below leaves nothing for the destructor to release a
        // second time.
        engine = nullptr;
        if (FAILED(VPGetClassObject(vxcodec::CLSID_VxDeflateEngine, CLSCTX_INPROC_SERVER, nullptr,
                                    IID_IVPEngine, reinterpret_cast<void**>(&engine))))
            return S_OK;
        // Value-initialised, so the fields not named here are zero.
        VPENGINE_INITDATA init{};
        init.nQualityFactor = 100;
        init.dwMode = VPENGINE_MODE_COMPRESS;
        init.pCompCtl = &owner;
        if (SUCCEEDED(engine->Init(&init, 0, nullptr)))
            *ppOut = engine;
        // A failure to create or start the engine is not an error to the caller: it gets S_OK and
        // a null stream. The size check in the round-trip test would then fail.
        return S_OK;
    }
    ~CompressingSink() {
        if (engine)
            engine->Release();
    }
    // The engine holds a pointer to this member. The destructor's body releases the engine before
    // members are destroyed, so the owner outlives it.
    ProviderCompCtl owner;
    IVPEngine* engine = nullptr;
};

// The receiving side's counterpart: one adapter, held by value, serves all parts in turn instead
// of one engine for each.
struct DecodingSink : Borrowed<IMessageSink> {
    STDMETHODIMP GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART*,
                               ISequentialStream** ppOut) override {
        owner.provider = pProvider;
        // The adapter still carries the previous part's state, so it is reset before it is given
        // the control object for the new one.
        adapter.Reset();
        adapter.SetCompCtl(&owner);
        *ppOut = &adapter;
        return S_OK;
    }
    ProviderCompCtl owner;
    CCodecAdapter adapter;
};

// The sink and both streams are lent to the processor, so they must outlive it. The caller owns
// the returned reference, and gets null, with the failure already recorded, when the class cannot
// be created.
IVP_MailStream* Create(REFCLSID clsid, IMessageSink* sink, RecordingStream& channel,
                       RecordingStream& client) {
    IVP_MailStream* processor = nullptr;
    EXPECT_EQ(VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IVP_MailStream,
                               reinterpret_cast<void**>(&processor)),
              S_OK);
    if (processor) {
        processor->SetMessageSink(sink);
        processor->AttachCommandStream(&channel);
        processor->AttachResponseStream(&client);
    }
    return processor;
}

// Passes the whole string in a single call. Cutting the bytes at other places is left to the
// session tests.
void Write(IVP_MailStream* processor, bool command, const std::string& bytes) {
    ULONG written = 0;
    const ULONG size = static_cast<ULONG>(bytes.size());
    EXPECT_EQ(command ? processor->WriteCommand(bytes.data(), size, &written)
                      : processor->WriteResponse(bytes.data(), size, &written),
              S_OK);
}

// What the channel carries of the message that the SMTP processor sends with
// the general engine as its compressor.
std::string SentThroughSmtp(const std::string& message) {
    RecordingStream channel, client;
    CompressingSink compressing;
    IVP_MailStream* smtp = Create(CLSID_SMTPProcessor, &compressing, channel, client);
    if (!smtp)
        return {};
    Write(smtp, true, "HOST: h: 25\r\n");
    Write(smtp, false, "220 hi\r\n");
    Write(smtp, true, "DATA\r\n");
    Write(smtp, false, "354 go\r\n");
    // By now the channel holds the HOST line and DATA. Remembering its length lets the function
    // return just the message and its closing "." line.
    const size_t start = channel.Data().size();
    // The message goes in without dot-stuffing, so callers must not pass one that has a line
    // beginning with a dot.
    Write(smtp, true, message + ".\r\n");
    smtp->Release();
    return channel.Data().substr(start);
}

TEST(MailCompression, AMessageCompressedOnTheWayOutIsRestoredOnTheWayIn) {
    for (const char* module : {"VxMailProcessor.so", "VxDeflateEngine.so"})
        ASSERT_EQ(vxtest::RegisterModule(module), 0);
    std::string report;
    // Only 50 different lines repeat until 20000 bytes are reached, which gives the compressor
    // plenty to gain.
    for (int i = 0; report.size() < 20000; ++i)
        report += "line " + std::to_string(i % 50) + " of the quarterly report\r\n";
    // The body has to be exactly what EncodeBase64 writes, because the restoring side encodes it
    // again the same way. With other line lengths the part would be sent uncompressed, as the next
    // test shows.
    const std::string attachment = EncodeBase64(report) + "\r\n"; // as a mail client writes it
    const std::string message = "Subject: report\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                                "\r\n"
                                "--b1\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "see attached\r\n"
                                "--b1\r\n"
                                "Content-Type: text/plain; name=\"report.txt\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "\r\n" +
                                attachment + "--b1--\r\n";

    const std::string sent = SentThroughSmtp(message);
    // Base64 turns 20000 bytes into more than 26600, so the attachment is nearly the whole
    // message. A quarter can be reached only if the attachment itself was compressed.
    EXPECT_LT(sent.size(), message.size() / 4);
    EXPECT_NE(sent.find("Content-Type: application/x-torlesk-compressed"), std::string::npos);
    EXPECT_NE(sent.find("see attached"), std::string::npos); // too small to gain

    RecordingStream popChannel, popClient;
    DecodingSink decoding;
    IVP_MailStream* pop3 = Create(CLSID_POP3Processor, &decoding, popChannel, popClient);
    ASSERT_NE(pop3, nullptr);
    Write(pop3, true, "HOST: h: 110; QF = 100\r\n");
    Write(pop3, false, "+OK\r\n");
    Write(pop3, true, "RETR 1\r\n");
    // The sent bytes already end with the "." line, so they serve as the complete RETR answer.
    Write(pop3, false, "+OK\r\n" + sent);
    pop3->Release();
    // The first +OK is the greeting and the second opens the RETR answer.
    EXPECT_EQ(popClient.Data(), "+OK\r\n+OK\r\n" + message + ".\r\n");
}

// Restoring encodes a body again in its transfer encoding; a body that would
// not come back as the same bytes that way (base64 in lines of 64, a
// quoted-printable with other choices) goes as it came.
TEST(MailCompression, APartThatWouldNotBeEncodedBackTheSameGoesAsItCame) {
    for (const char* module : {"VxMailProcessor.so", "VxDeflateEngine.so"})
        ASSERT_EQ(vxtest::RegisterModule(module), 0);
    std::string report;
    for (int i = 0; report.size() < 20000; ++i)
        report += "line " + std::to_string(i % 50) + " of the quarterly report\r\n";
    std::string lines64;
    std::string joined;
    // Takes out the encoder's own line breaks, so that the loop below can break the same
    // characters at 64 instead.
    for (char c : EncodeBase64(report))
        if (c != '\r' && c != '\n')
            joined += c;
    for (size_t at = 0; at < joined.size(); at += 64)
        lines64 += joined.substr(at, 64) + "\r\n";
    // The second part is valid quoted-printable, but it has a soft break in a short line and
    // writes "A" as =41. An encoder that escapes only what it must would write neither, so
    // decoding and encoding again would give other bytes.
    for (const std::string& part : {"Content-Transfer-Encoding: base64\r\n\r\n" + lines64,
                                    "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + report +
                                        "soft=\r\nbreak and =41n escape not needed\r\n"}) {
        const std::string message = "Subject: report\r\nContent-Type: text/plain\r\n" + part;
        // Comparing the whole message also shows that no header was renamed or added.
        EXPECT_EQ(SentThroughSmtp(message), message + ".\r\n");
    }
}

} // namespace
} // namespace vxmail::test
