// The module, the field object, the sink and the header and body that the
// processor writes, as the proxy connection and the moniker use them.
#include "plugins/http/ClientTunnel.h"
#include "plugins/http/tests/ProcessorFixture.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_streams.h"

#include <platform/registry.h>

#include <utility>

namespace vxhttp::test {
namespace {

using vxtest::RecordingStream;

// Drives processors through the class registration and the COM interfaces and compares what comes
// out byte for byte. A typical test creates a processor, sets a sink or field changes on it, feeds
// a message, and then reads the field object or flushes header and body into RecordingStreams. The
// order matters: a flush is refused until the header is complete, and the header text is fixed by
// the first FlushHeader. The later tests call back into the processor from its own output, and
// parse its output again with a second processor.
TEST_F(ProcessorTest, RegistrationNamesTheModuleAndEachCallGivesANewObject) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Torlesk\\PlugIns\\{FC5CF622-F336-11D2-8C47-004005410ED2}\\InprocServer32", 0,
                      KEY_READ, &key),
        ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    DWORD size = sizeof path, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(path), vxtest::ModulePath(kModule));

    IVP_ProcessorStream* first = Create();
    IVP_ProcessorStream* second = Create();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The field object belongs to one processor, so two messages handled at once do not see each
    // other's header.
    EXPECT_EQ(Field(first) == Field(second), false);
    // A count of 2 after one AddRef shows that the new object came with exactly one reference.
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);

    // With the registration gone, asking for the class must fail and leave the pointer null,
    // although the two objects created above still exist.
    ASSERT_EQ(vxtest::UnregisterModule(kModule), 0);
    IVP_ProcessorStream* none = nullptr;
    EXPECT_EQ(VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IVP_ProcessorStream, reinterpret_cast<void**>(&none)),
              E_FAIL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ProcessorTest, TheFieldObjectAnswersBeforeAnyByte) {
    IVP_FieldBase* field = Field(Create());
    ASSERT_NE(field, nullptr);
    // Starts at -1 so that the 0 expected with S_FALSE is seen to be written by the call. The
    // other out values below also start out different from what is expected.
    int n = -1;
    EXPECT_EQ(field->GetStatusCode(&n), S_FALSE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(field->GetContentLength(&n), S_FALSE);
    EXPECT_EQ(n, 0);
    LPCSTR type = "x";
    EXPECT_EQ(field->GetContentType(&type), S_FALSE);
    EXPECT_EQ(type, nullptr);
    for (const char* name : {"RequestLine:", "URI", "Set-Cookie", "Set-Cookie1", "Last-Modified"})
        EXPECT_EQ(Named(field, name), "<none>") << name;
    IVP_FieldBase* sub = field;
    // A known number whose line is absent gives S_FALSE and a null field, while 9, which is not a
    // supported number, gives E_INVALIDARG.
    EXPECT_EQ(field->GetFieldByNumber(8, &sub), S_FALSE);
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(field->GetFieldByNumber(9, &sub), E_INVALIDARG);
}

// The repeated names stand apart and differ in case, so lookups have to ignore case and keep
// header order. Content-Type has extra blanks around its value, which must not show in GetValue.
// The zero Content-Length makes the message complete with its header.
const char kResponse[] = "HTTP/1.1 401 Unauthorized\r\n"
                         "Content-Length: 0\r\n"
                         "Content-Type:  text/html; charset=utf-8 \r\n"
                         "Set-Cookie: a=1; path=/\r\n"
                         "WWW-Authenticate: NTLM\r\n"
                         "set-cookie: b=2\r\n"
                         "Expires: Thu, 01 Dec 1994 16:00:00 GMT\r\n"
                         "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                         "Location: /elsewhere\r\n"
                         "WWW-Authenticate: Basic realm=\"x\"\r\n"
                         "Content-Disposition: attachment; filename=\"a b.txt\"\r\n"
                         "Accept-Ranges: bytes\r\n"
                         "SET-COOKIE: c=3\r\n"
                         "\r\n";

TEST_F(ProcessorTest, FieldsByNumberAndByName) {
    IVP_ProcessorStream* processor = Create();
    // 3 means the message was complete in the same write as its header; here there is no body to
    // wait for.
    ASSERT_EQ(Feed(processor, kResponse), 3);
    IVP_FieldBase* field = Field(processor);

    // A number gives the first line of its name: 45 answers "NTLM" and not the later Basic line.
    const std::pair<int, const char*> numbered[] = {
        {3, "0"},
        {4, "text/html; charset=utf-8"},
        {7, "Thu, 01 Dec 1994 16:00:00 GMT"},
        {8, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {16, "/elsewhere"},
        {45, "NTLM"},
        {46, "attachment; filename=\"a b.txt\""},
        {53, "bytes"},
    };
    for (const auto& [number, value] : numbered) {
        IVP_FieldBase* sub = nullptr;
        ASSERT_EQ(field->GetFieldByNumber(number, &sub), S_OK) << number;
        EXPECT_STREQ(sub->GetValue(), value) << number;
    }

    // Every Set-Cookie line once, in order, until a lookup does not answer S_OK.
    std::vector<std::string> cookies{Named(field, "Set-Cookie")};
    // The plain name is the first line and the suffix counts on from it, so Set-Cookie1 is "b=2",
    // Set-Cookie2 is "c=3", and Set-Cookie3 ends the loop.
    for (int i = 1; Named(field, ("Set-Cookie" + std::to_string(i)).c_str()) != "<none>"; ++i)
        cookies.push_back(Named(field, ("Set-Cookie" + std::to_string(i)).c_str()));
    EXPECT_EQ(cookies, (std::vector<std::string>{"a=1; path=/", "b=2", "c=3"}));
    EXPECT_EQ(Named(field, "WWW-Authenticate"), "NTLM");
    EXPECT_EQ(Named(field, "WWW-Authenticate1"), "Basic realm=\"x\"");
    // A suffix with a leading zero is not a second spelling of Set-Cookie1; otherwise one line
    // could be reached under two names.
    EXPECT_EQ(Named(field, "Set-Cookie01"), "<none>");
    EXPECT_EQ(Named(field, "RequestLine:"), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(Named(field, "URI"), "<none>") << "a response has no URI";

    int n = 0;
    EXPECT_EQ(field->GetStatusCode(&n), S_OK);
    EXPECT_EQ(n, 401);
    // A received length of 0 answers S_OK, which is how callers tell it from an unknown length,
    // where the value is also 0 but the result is S_FALSE.
    EXPECT_EQ(field->GetContentLength(&n), S_OK);
    EXPECT_EQ(n, 0);
    IVP_FieldBase* sub = nullptr;
    ASSERT_EQ(field->GetField("Last-Modified", &sub), S_OK);
    EXPECT_EQ(sub->GetTime(&n), S_OK);
    EXPECT_EQ(n, 784111777);
    ASSERT_EQ(field->GetField("Location", &sub), S_OK);
    // The line exists but holds no date, so the field is found and the time is -1 with S_FALSE.
    EXPECT_EQ(sub->GetTime(&n), S_FALSE);
    EXPECT_EQ(n, -1);

    IVP_ProcessorStream* request = Create();
    // A request that names neither a length nor a coding has no body, so it is complete at the
    // blank line.
    ASSERT_EQ(Feed(request, "GET http://example.com/p?q HTTP/1.1\r\nHost: example.com\r\n\r\n"), 3);
    EXPECT_EQ(Named(Field(request), "RequestLine:"), "GET http://example.com/p?q HTTP/1.1");
    EXPECT_EQ(Named(Field(request), "URI"), "http://example.com/p?q");
    EXPECT_EQ(Field(request)->GetStatusCode(&n), S_FALSE);
}

TEST_F(ProcessorTest, LastModifiedInTheThreeDateForms) {
    // The first three texts name the same second in the three forms HTTP allows, so the two-digit
    // year 94 must be read as 1994 and the form without a zone as GMT. The last two are no dates
    // and stand for -1.
    const std::pair<const char*, int> dates[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Thu, 01 Jan 1970 00:00:40 GMT", 40},
        {"yesterday", -1},
        {"", -1},
    };
    for (const auto& [text, seconds] : dates) {
        IVP_ProcessorStream* processor = Create();
        Feed(processor, std::string("HTTP/1.0 200 OK\r\nLast-Modified: ") + text + "\r\n\r\n");
        IVP_FieldBase* sub = nullptr;
        // The lookup answers S_OK even for an empty value: whether the line exists and whether it
        // holds a date are separate questions.
        ASSERT_EQ(Field(processor)->GetField("Last-Modified", &sub), S_OK) << text;
        int time = 0;
        EXPECT_EQ(sub->GetTime(&time), seconds >= 0 ? S_OK : S_FALSE) << text;
        EXPECT_EQ(time, seconds) << text;
    }
}

TEST_F(ProcessorTest, TheSinkHearsNumberedFieldsBeforeTheHeaderCompletesAndReplacesLines) {
    IVP_ProcessorStream* processor = Create();
    RecordingSink sink;
    std::vector<int> actionsSeen, lengthsSeen;
    std::string replacement;
    // Runs inside the processor's Write. A null result keeps the line, a text replaces it, and an
    // empty text removes it.
    sink.replace = [&](int number, IVP_FieldBase* field) -> const char* {
        int action = -1, length = -1;
        processor->GetAction(&action);
        actionsSeen.push_back(action);
        if (number == 3) {
            // The length is already known while the action is still 0, so a sink can query the
            // field object although the header is not yet announced as complete.
            field->GetContentLength(&length);
            lengthsSeen.push_back(length);
        }
        if (number == 8) {
            // As the proxy does: the time shifted by 40 seconds.
            IVP_FieldBase* sub = nullptr;
            int time = 0;
            EXPECT_EQ(field->GetField("Last-Modified", &sub), S_OK);
            EXPECT_EQ(sub->GetTime(&time), S_OK);
            // 86400 seconds is one day after the start of 1970, the date in the message.
            EXPECT_EQ(time, 86400);
            // The text after the line break must not reach the output: a replacement stands for
            // one line and cannot add another field.
            return "Last-Modified: Fri, 02 Jan 1970 00:00:40 GMT\r\nInjected: no";
        }
        return number == 53 ? "" : nullptr;
    };
    ASSERT_EQ(processor->Advice(&sink, 2), S_OK);
    const std::string message = "HTTP/1.1 200 OK\r\n"
                                "Last-Modified: Fri, 02 Jan 1970 00:00:00 GMT\r\n"
                                "Content-Length: 4\r\n"
                                "Accept-Ranges: bytes\r\n"
                                "X-Other: 1\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "body";
    // One byte at a time shows that the fields are reported once, not again with each write.
    for (char c : message) {
        ULONG written = 0;
        ASSERT_EQ(processor->Write(&c, 1, &written), S_OK);
    }
    // The order is that of the lines, not of the numbers, and X-Other is not reported because it
    // has no number. The cookie is the 2 given to Advice, handed back on each call.
    EXPECT_EQ(sink.numbers, (std::vector<int>{8, 3, 53, 4}));
    EXPECT_EQ(sink.cookies, (std::vector<DWORD>{2, 2, 2, 2}));
    EXPECT_EQ(actionsSeen, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(lengthsSeen, (std::vector<int>{4}));

    RecordingStream header;
    ASSERT_EQ(processor->FlushHeader(&header), S_OK);
    EXPECT_EQ(header.Data(), "HTTP/1.1 200 OK\r\n"
                             "Last-Modified: Fri, 02 Jan 1970 00:00:40 GMT\r\n"
                             "Content-Length: 4\r\n"
                             "X-Other: 1\r\n"
                             "Content-Type: text/plain\r\n"
                             "\r\n");
    int time = 0;
    IVP_FieldBase* sub = nullptr;
    ASSERT_EQ(Field(processor)->GetField("Last-Modified", &sub), S_OK);
    sub->GetTime(&time);
    // 86400 + 40: the lookup reads the replaced line, and the removed Accept-Ranges line is no
    // longer found.
    EXPECT_EQ(time, 86440) << "the field object shows the header as it is written";
    EXPECT_EQ(Named(Field(processor), "Accept-Ranges"), "<none>");
}

TEST_F(ProcessorTest, RequestHeaderCarriesQualityFactorUserIDAndNewLength) {
    IVP_ProcessorStream* processor = Create();
    IVP_FieldBase* field = Field(processor);
    // Set right after creation, as the proxy connection does.
    ASSERT_EQ(field->SetQualityFactor(40), S_OK);
    ASSERT_EQ(field->SetUserID("alice@example"), S_OK);
    // A line break in the user ID would start a header line of its own, so the value is refused.
    // The earlier "alice@example" stays in force, as the flushed header shows.
    EXPECT_EQ(field->SetUserID("mallory\r\nX-Vx-User: root"), E_INVALIDARG);
    EXPECT_EQ(field->SetQualityFactor(-1), E_INVALIDARG);
    EXPECT_EQ(field->SetContentLength(-5), E_INVALIDARG);

    // Only 4 of the 10 body bytes are sent, so the action is 2. The message brings its own TQ and
    // X-Vx-User lines, which must give way to the values set above.
    ASSERT_EQ(Feed(processor, "POST http://example.com/up HTTP/1.0\r\n"
                              "Content-Length: 10\r\n"
                              "TQ: 100\r\n"
                              "X-Vx-User: someone-else\r\n"
                              "Content-Type: text/plain\r\n"
                              "\r\n"
                              "0123"),
              2);
    // Set after parsing but before the header goes out, it replaces the 10 in the line's old place
    // and is also what GetContentLength now reports.
    ASSERT_EQ(field->SetContentLength(7), S_OK);
    int length = 0;
    EXPECT_EQ(field->GetContentLength(&length), S_OK);
    EXPECT_EQ(length, 7);
    RecordingStream channel;
    ASSERT_EQ(processor->FlushHeader(&channel), S_OK);
    EXPECT_EQ(channel.Data(), "POST http://example.com/up HTTP/1.0\r\n"
                              "Content-Length: 7\r\n"
                              "Content-Type: text/plain\r\n"
                              "TQ: 40\r\n"
                              "X-Vx-User: alice@example\r\n"
                              "\r\n");
    // A repeated call succeeds without writing, so a caller need not remember whether the header
    // has gone out.
    EXPECT_EQ(processor->FlushHeader(&channel), S_OK);
    EXPECT_EQ(channel.Writes(), 1) << "the header goes out once";

    // A response gets a Content-Length line when it had none; no request lines.
    IVP_ProcessorStream* response = Create();
    // Before the first byte the processor cannot know whether it will carry a request or a
    // response, so the call is accepted and the value has no effect on a response's text.
    Field(response)->SetQualityFactor(40);
    ASSERT_EQ(Feed(response, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>"), 2);
    ASSERT_EQ(Field(response)->SetQualityFactor(55.5), S_OK);
    ASSERT_EQ(Field(response)->SetContentLength(1234), S_OK);
    RecordingStream socket;
    ASSERT_EQ(response->FlushHeader(&socket), S_OK);
    // The new Content-Length goes after the received lines, and neither quality factor leaves a TQ
    // line.
    EXPECT_EQ(socket.Data(), "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n");
}

// The server compresses with engines the client has: a request names the
// codec numbers of the codec table, each once, in place of any the browser
// sent.
TEST_F(ProcessorTest, ARequestNamesTheEnginesOfTheCodecTable) {
    // Codec 4 is listed under two class IDs and the last engine has no number. The header must
    // therefore say "1, 2, 4": sorted, without the repeat, and without an entry for the engine
    // that has none.
    const struct {
        const char* clsid;
        DWORD codec; // 0: no CodecID value
    } engines[] = {{"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B04}", 4},
                   {"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B01}", 1},
                   {"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B02}", 2},
                   {"{0B4D2E6F-8A1C-4E3B-9D5F-7C2A1E0F3B64}", 4},
                   {"{0B4D2E6F-8A1C-4E3B-9D5F-7C2A1E0F3B65}", 0}};
    for (const auto& engine : engines) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                  (std::string("SOFTWARE\\Torlesk\\CODEC\\") + engine.clsid).c_str(), 0,
                                  nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (engine.codec)
            RegSetValueExA(key, "CodecID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&engine.codec),
                           sizeof engine.codec);
        RegCloseKey(key);
    }
    IVP_ProcessorStream* processor = Create();
    ASSERT_EQ(Field(processor)->SetQualityFactor(40), S_OK);
    ASSERT_EQ(Feed(processor, "GET http://example.com/ HTTP/1.0\r\nX-Vx-Codecs: 99\r\n\r\n"), 3);
    RecordingStream channel;
    ASSERT_EQ(processor->FlushHeader(&channel), S_OK);
    // The 99 that came with the request is gone, and the list is written after the TQ line.
    EXPECT_EQ(channel.Data(), "GET http://example.com/ HTTP/1.0\r\nTQ: 40\r\nX-Vx-Codecs: 1, 2, 4\r\n\r\n");

    // The list is kept between requests; an engine installed or removed
    // counts at the next one.
    const auto nextRequestNames = [&](const std::string& codecs) {
        IVP_ProcessorStream* next = Create();
        ASSERT_EQ(Field(next)->SetQualityFactor(40), S_OK);
        ASSERT_EQ(Feed(next, "GET http://example.com/ HTTP/1.0\r\n\r\n"), 3);
        RecordingStream out;
        ASSERT_EQ(next->FlushHeader(&out), S_OK);
        EXPECT_EQ(out.Data(),
                  "GET http://example.com/ HTTP/1.0\r\nTQ: 40\r\nX-Vx-Codecs: " + codecs + "\r\n\r\n");
    };
    nextRequestNames("1, 2, 4");
    // Both engines with codec 4 have to go; with one of them left, the number would rightly stay
    // in the list.
    for (const char* clsid : {engines[0].clsid, engines[3].clsid})
        ASSERT_EQ(
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("SOFTWARE\\Torlesk\\CODEC\\") + clsid).c_str()),
            ERROR_SUCCESS);
    nextRequestNames("1, 2");
}

TEST_F(ProcessorTest, FlushRemainderForwardsLaterWritesAndTheEndMarkerOnce) {
    IVP_ProcessorStream* processor = Create();
    RecordingStream header, body;
    EXPECT_EQ(processor->FlushHeader(&header), E_UNEXPECTED) << "no header yet";
    EXPECT_EQ(processor->FlushRemainder(&body), E_UNEXPECTED) << "no header yet";
    // A response without a length runs until the end marker, so the action stays 2 and "first " is
    // held until a stream is given.
    ASSERT_EQ(Feed(processor, "HTTP/1.0 200 OK\r\n\r\nfirst "), 2);
    ASSERT_EQ(processor->FlushRemainder(&body), S_OK);
    EXPECT_EQ(body.Data(), "first ");
    // Once FlushRemainder has named the stream, a later Write passes its body bytes on at once,
    // which makes the second write on the stream.
    EXPECT_EQ(Feed(processor, "second"), 2);
    EXPECT_EQ(body.Data(), "first second");
    EXPECT_EQ(body.Writes(), 2);
    ULONG written = 7;
    // A pointer with length 0 is an empty block; the end marker is a null pointer with length 0.
    EXPECT_EQ(processor->Write("x", 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(body.Writes(), 2) << "an empty block is no end marker";
    // Here the end marker is the regular end of the body, because no length or coding was
    // promised, so it succeeds and the action becomes 4.
    ASSERT_EQ(processor->Write(nullptr, 0, &written), S_OK);
    int action = 0;
    processor->GetAction(&action);
    EXPECT_EQ(action, 4);
    EXPECT_EQ(body.Ends(), 1);
    // A second end marker is harmless: it succeeds, and the stream does not hear a second end.
    EXPECT_EQ(processor->Write(nullptr, 0, &written), S_OK);
    EXPECT_EQ(body.Ends(), 1);
    EXPECT_EQ(processor->Write("late", 4, &written), E_UNEXPECTED) << "data after the end marker";
    // A null pointer with a count is a bad argument and no end marker, even after the message has
    // ended.
    EXPECT_EQ(processor->Write(nullptr, 5, &written), E_POINTER);
    EXPECT_EQ(processor->FlushHeader(nullptr), E_POINTER);
    EXPECT_EQ(processor->FlushRemainder(nullptr), E_POINTER);
}

// The proxy's request-body compressor: the remainder goes to the engine,
// which from inside its Write sets the compressed length and has the header
// flushed to the channel, all within the processor's own calls.
TEST_F(ProcessorTest, FlushHeaderAndSetContentLengthFromInsideTheProcessorsCalls) {
    IVP_ProcessorStream* processor = Create();
    IVP_FieldBase* field = Field(processor);
    RecordingStream channel, compressor;
    HRESULT hrInner = S_OK;
    compressor.OnWrite([&] {
        // The bytes are recorded before the callback runs, so "ab" gives 2 * 2 = 4, the length in
        // the flushed header. The second call, with "cdef", sets 12, but by then the header is out
        // and does not change.
        EXPECT_EQ(field->SetContentLength(static_cast<int>(compressor.Data().size()) * 2), S_OK);
        EXPECT_EQ(processor->FlushHeader(&channel), S_OK);
        ULONG written = 0;
        // This nested Write must be refused; otherwise its "x" would land in the middle of the
        // body being forwarded. compressor.Data() below shows that it left nothing behind.
        hrInner = processor->Write("x", 1, &written);
    });
    ASSERT_EQ(Feed(processor, "POST http://example.com/ HTTP/1.0\r\nContent-Length: 6\r\n\r\nab"), 2);
    ASSERT_EQ(processor->FlushRemainder(&compressor), S_OK);
    EXPECT_EQ(hrInner, E_UNEXPECTED) << "the processor is not fed from inside its own forwarding";
    EXPECT_EQ(channel.Data(), "POST http://example.com/ HTTP/1.0\r\nContent-Length: 4\r\n\r\n");
    // The received length of 6 still decides where the body ends, although the outgoing one was
    // set to 4: "ab" and "cdef" complete it, and the action is 4.
    EXPECT_EQ(Feed(processor, "cdef"), 4);
    EXPECT_EQ(compressor.Data(), "abcdef");
    EXPECT_EQ(channel.Writes(), 1);

    // The same from inside Write: the response's header is asked for by the
    // stream that receives the first body bytes.
    IVP_ProcessorStream* response = Create();
    RecordingStream socket, adapter;
    adapter.OnWrite([&] {
        Field(response)->SetContentLength(3);
        response->FlushHeader(&socket);
    });
    ASSERT_EQ(Feed(response, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"), 2);
    // There is no body byte to hand over yet, so the adapter is not called and the header stays
    // unwritten until "abc" arrives.
    ASSERT_EQ(response->FlushRemainder(&adapter), S_OK);
    EXPECT_EQ(socket.Data(), "") << "nothing forwarded yet";
    EXPECT_EQ(Feed(response, "abc"), 4);
    EXPECT_EQ(socket.Data(), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(adapter.Data(), "abc");
}

// A chunked message whose header goes out first, with no new length, keeps
// its chunked coding, so that the receiver can still tell where it ends (a
// request body cannot end with the connection; the browser may get another
// response after it); the body is chunked anew.
TEST_F(ProcessorTest, ChunkedMessageWithItsHeaderFirstStaysChunked) {
    for (const std::string head : {"POST http://example.com/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
        // The chunk extension and the trailer are there to show that they belong to the received
        // coding and are not copied to the output.
        const std::string message = head + "3;x=y\r\nabc\r\n4\r\ndefg\r\n0\r\nTrailer: t\r\n\r\n";
        const std::string next = "HTTP/1.1 204 No Content\r\n\r\n";
        // The whole message at once gives the flushes a finished body, while pieces of 1 and 5
        // bytes make most of it pass through later writes.
        for (size_t piece : {message.size(), size_t{1}, size_t{5}}) {
            SCOPED_TRACE(head + " in pieces of " + std::to_string(piece));
            IVP_ProcessorStream* processor = Create();
            RecordingStream out;
            bool bFlushed = false;
            for (size_t at = 0; at < message.size(); at += piece) {
                ULONG written = 0;
                const size_t n = std::min(piece, message.size() - at);
                ASSERT_EQ(processor->Write(message.data() + at, static_cast<ULONG>(n), &written), S_OK);
                int action = 0;
                processor->GetAction(&action);
                // The exchange is reached only when there is an action, so the flag turns true at
                // the first one and the flushes happen once.
                if (action != 0 && !std::exchange(bFlushed, true)) {
                    // The header has to go first and without SetContentLength. Its text then names
                    // the chunked coding, and the body that follows into the same stream must
                    // match it.
                    ASSERT_EQ(processor->FlushHeader(&out), S_OK);
                    ASSERT_EQ(processor->FlushRemainder(&out), S_OK);
                }
            }
            // The action remembers how the message ended: 3 when it was complete in the write that
            // finished its header, 4 when it ended in a later one. Bytes after the end do not
            // change it.
            EXPECT_EQ(Feed(processor, next), piece == message.size() ? 3 : 4);
            if (piece == message.size()) {
                // The 3 and 4 bytes were held together, so they leave as one chunk of 7. The next
                // message follows the last chunk as it came, without a chunk size of its own.
                EXPECT_EQ(out.Data(), head + "7\r\nabcdefg\r\n0\r\n\r\n" + next);
            }
            // Whatever the pieces, a receiver finds the same body and then the next message.
            IVP_ProcessorStream* receiver = Create();
            RecordingStream body;
            // In small pieces the chunk boundaries depend on the writes, so the output is judged
            // by parsing it again and not by its text.
            ASSERT_EQ(Feed(receiver, out.Data()), 3) << out.Data();
            ASSERT_EQ(receiver->FlushRemainder(&body), S_OK);
            // The receiver likewise passes the bytes after the message's end on unchanged, so the
            // next message shows up behind the decoded body.
            EXPECT_EQ(body.Data(), "abcdefg" + next);
        }
    }
}

TEST_F(ProcessorTest, ALengthBeyondAnIntIsUnknownToCallersButStillFramesTheBody) {
    IVP_ProcessorStream* processor = Create();
    RecordingSink sink;
    processor->Advice(&sink, 2);
    // 99999999999 is above 2147483647, the largest int, but fits the 64-bit length used for
    // framing.
    ASSERT_EQ(
        Feed(processor, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nContent-Type: a/b\r\n\r\nxyz"), 2);
    // Field 3 is not reported to the sink, since the length could not be given to it as an int;
    // only Content-Type is heard.
    EXPECT_EQ(sink.numbers, std::vector<int>{4});
    int length = -1;
    EXPECT_EQ(Field(processor)->GetContentLength(&length), S_FALSE);
    EXPECT_EQ(length, 0);
    // 3 + 4 bytes are far short of the announced length, so the body stays open and the action is
    // still 2.
    EXPECT_EQ(Feed(processor, "more"), 2);
}

} // namespace
} // namespace vxhttp::test
