// What the moniker's connection threads, the browser thread and the image
// filter's decoder share, used from several threads at once (run under the
// thread sanitizer too).
#include "moniker/BlockBufferStream.h"
#include "moniker/CacheManager.h"
#include "moniker/SSPIManager.h"
#include "moniker/tests/PatternBytes.h"

#include "tests/support/vxtest_eventually.h"

#include <platform/registry.h>
#include <platform/ui.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers every dialog with the same user and password, counting them.
class CountingPrompts : public IVxPromptProvider {
public:
    INT_PTR Prompt(VXPROMPT& prompt, HANDLE) override {
        ++m_nAsked;
        prompt.sUser = "bob";
        prompt.sPassword = "pw2";
        prompt.bSave = TRUE;
        return IDOK;
    }
    // Atomic because Prompt may run on several request threads at once, with no lock of its own.
    std::atomic<int> m_nAsked = 0;
};

} // namespace

TEST(MonikerThreads, AWriterAndAReaderOfTheBodyBufferSeeEveryByteInOrder) {
    auto* stream = new CBlockBufferStream;
    const std::string body = PatternBytes(300000);
    std::thread writer([&] {
        // 300000 bytes make exactly 300 writes of 1000, so the last one stops at the end of body.
        for (size_t at = 0; at < body.size(); at += 1000) {
            ULONG cb = 0;
            stream->Write(body.data() + at, 1000, &cb);
        }
    });
    std::string received;
    // Reads ask for 3000 bytes against writes of 1000, so one read can span several writes. cb
    // starts at 0, so a read that delivers nothing appends nothing and the size check stays false
    // until more arrives.
    vxtest::Eventually([&] {
        char chunk[3000];
        ULONG cb = 0;
        stream->Read(chunk, sizeof chunk, &cb);
        received.append(chunk, cb);
        return received.size() == body.size();
    });
    // The writer uses the raw pointer, so it has to be finished before Release below.
    writer.join();
    EXPECT_EQ(received, body);
    stream->Release();
}

TEST(MonikerThreads, RequestsAuthenticatingAtOnceShareOneClientPerHostAndRealm) {
    auto prompts = std::make_shared<CountingPrompts>();
    VxSetPromptProvider(prompts);
    {
        CSSPIManager manager;
        std::vector<std::thread> requests;
        // Sized before the threads start: each request writes only its own element, and the vector
        // never reallocates under them.
        std::vector<std::string> texts(8);
        for (size_t i = 0; i < texts.size(); ++i)
            requests.emplace_back([&, i] {
                CClientAuth* client = nullptr;
                const std::string host = i % 2 ? "a.test" : "b.test:8080";
                manager.InitAndGetAuthString(&client, "Basic realm=\"Members\"", texts[i], host, "");
                std::string ahead;
                manager.GetAuthString(host, ahead, "", "");
                // Only i = 3 and i = 7 pass their client, both for a.test; the others pass null.
                // Two hosts need a dialog each and two removals may cost one more each, hence the
                // bounds 2 and 4 below.
                manager.RemoveCredential(i % 4 == 3 ? client : nullptr);
            });
        for (std::thread& request : requests)
            request.join();
        for (const std::string& text : texts)
            EXPECT_EQ(text, "Basic Ym9iOnB3Mg==");
        // One dialog per host, however many requests met it at once (a
        // removal may add one).
        EXPECT_GE(prompts->m_nAsked.load(), 2);
        EXPECT_LE(prompts->m_nAsked.load(), 4);
    }
    VxSetPromptProvider(nullptr);
}

TEST(MonikerThreads, CacheManagersFirstMadeAtOnceFillTheMimeMapOnce) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type\\text/x-made-up", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The 5 bytes are the four characters of .mup and the terminating null, which a REG_SZ size
    // includes.
    ASSERT_EQ(RegSetValueExA(hKey, "Extension", 0, REG_SZ, reinterpret_cast<const BYTE*>(".mup"), 5),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
    std::vector<std::thread> threads;
    std::atomic<int> found = 0;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // Each thread makes its own manager, so the map they meet in is shared beyond the
            // object. A thread that looked into a half-filled map would miss the extension and
            // leave found below 6.
            CCacheManager manager;
            if (manager.GetExtensionFromMimeType("text/x-made-up", "http://h.test/") == "mup")
                ++found;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 6);
}

TEST(MonikerThreads, TheEntrysFileIsWrittenAndClosedFromTwoThreadsWithoutATear) {
    CCacheManager manager;
    ASSERT_EQ(manager.CreateCacheEntry(u"http://h.test/body.bin", u"application/octet-stream"), S_OK);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            DWORD cb = 0;
            if (manager.WriteCacheEntry("0123456789", 10, &cb) != S_OK)
                break; // closed under it: refused, never a write to a closed handle
        }
    });
    std::thread closer([&] { manager.CloseCacheFile(); });
    writer.join();
    closer.join();
    // After both joins the file is closed whatever the interleaving was, so the refusal is certain
    // here.
    DWORD cb = 0;
    EXPECT_EQ(manager.WriteCacheEntry("x", 1, &cb), E_FAIL);
}
