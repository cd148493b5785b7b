// The engines as the system meets them: registered by vxregsvr, found through
// the codec table, created through VPGetClassObject and driven by the codec
// adapter. Every test runs in its own process with a fresh registry, so each
// builds its own codec table.
#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/deflate/DeflateEngine.h"
#include "plugins/codec/image/BmpImage.h"
#include "plugins/codec/image/ImageEngine.h"
#include "plugins/codec/tests/TestPictures.h"
#include "plugins/codec/tests/TestStreams.h"
#include "runtime/CodecAdapter.h"
#include "runtime/CodecTable.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_modules.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vxcodec::test {
namespace {

// {6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F51}: the test module's class that answers S_OK without an object.
constexpr CLSID kNullObjectClsid = {
    0x6A3F0F10, 0x5B2C, 0x4C1E, {0x9D, 0x7A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x51}};
// The tests register this class with a module path that does not exist. The selection test needs
// it to enumerate ahead of the two real engines, so that the first match is one that cannot be
// loaded.
const char kMissingEngine[] = "{00000000-0000-0000-0000-000000000001}";

// Creates the key together with its missing parents, or opens it if it exists, and writes one
// value; a null name writes the key's default value. A failing ASSERT leaves only this helper, so
// the calling test goes on and fails at its own checks.
void SetKey(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetText(const std::string& path, const std::string& text) {
    // The size counts the terminating null, which REG_SZ data includes: a 5-character text is
    // stored as 6 bytes.
    SetKey(path, nullptr, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void SetNumber(const std::string& path, const char* name, DWORD value) {
    SetKey(path, name, REG_DWORD, &value, sizeof value);
}

class RegisteredEngines : public ::testing::Test {
protected:
    // Both engines are registered before the test body asks for a codec. If an ASSERT fails here,
    // googletest skips the body, so a missing module shows as one clear failure.
    void SetUp() override {
        ASSERT_EQ(vxtest::RegisterModule("VxDeflateEngine.so"), 0);
        ASSERT_EQ(vxtest::RegisterModule("VxImageEngine.so"), 0);
    }
    // Writes a body into the adapter in pieces of random size, then the end.
    HRESULT Feed(const std::vector<uint8_t>& body, unsigned seed) {
        // The fixed seed makes the split into pieces repeatable, so a failure that depends on
        // where a header or block is cut comes back on the next run.
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> size(1, 3000);
        for (size_t at = 0; at < body.size();) {
            const size_t n = std::min(body.size() - at, size(random));
            ULONG written = 0;
            // The first failing write ends the feed and its result is returned; the end marker is
            // then not sent.
            if (HRESULT hr = m_adapter.Write(body.data() + at, static_cast<ULONG>(n), &written); FAILED(hr))
                return hr;
            // Advances by what was offered, not by the count in written: a successful Write is
            // taken to have accepted the whole piece.
            at += n;
        }
        ULONG written = 0;
        // A null buffer of length 0 marks the end of the body, and its result is the result of the
        // whole feed.
        return m_adapter.Write(nullptr, 0, &written);
    }

    // Compresses as the request-body compressors do: an engine selected for
    // the content, Init with size 0, the body, the end; the output arrives
    // through the owner's WriteReady.
    std::vector<uint8_t> Compress(IVPEngine* engine, const std::vector<uint8_t>& input, int qf) {
        RecordingCompCtl owner;
        VPENGINE_INITDATA init{};
        // 0 means that no quality is given, which the image engine turns into WebP quality 75. The
        // text tests pass 0, the picture test 85.
        init.nQualityFactor = qf;
        init.dwMode = VPENGINE_MODE_COMPRESS;
        init.pCompCtl = &owner;
        EXPECT_EQ(engine->Init(&init, 0, nullptr), S_OK);
        ULONG written = 0;
        EXPECT_EQ(engine->Write(input.data(), static_cast<ULONG>(input.size()), &written), S_OK);
        EXPECT_EQ(engine->Write(nullptr, 0, &written), S_OK);
        // The size announced through WriteReady has to equal the bytes the stream received, since
        // a consumer may pass it on as the length of the body.
        EXPECT_EQ(owner.announced, owner.stream.Data().size());
        return owner.stream.Bytes();
    }

    CCodecAdapter m_adapter; // embedded, as its producers hold it
    RecordingCompCtl m_consumer;
};

// The item numbers run 0, 919, 838 and so on, because i is multiplied by 7919 and reduced modulo
// 1000. The text is therefore repetitive enough to compress well without being one repeated line.
// The final resize cuts the last line so that exactly n bytes remain.
std::vector<uint8_t> Text(size_t n) {
    std::string text;
    for (size_t i = 0; text.size() < n; ++i)
        text += "<li>item " + std::to_string(i * 7919 % 1000) + "</li>\n";
    text.resize(n);
    return {text.begin(), text.end()};
}

TEST(VxRegSvr, RegistersAndUnregistersAPlugInThatAnotherModuleThenCreates) {
    ASSERT_EQ(vxtest::RegisterModule("VxDeflateEngine.so"), 0);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Torlesk\\PlugIns\\{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B01}\\InprocServer32", 0,
                      KEY_READ, &key),
        ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    // On entry size is the capacity of path, on return the length of the data. The buffer starts
    // zeroed, so it reads as a terminated string.
    DWORD size = sizeof path, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The default value of InprocServer32 is the full path of the module, which is what lets
    // another process find and load it.
    EXPECT_EQ(std::string(path), vxtest::ModulePath("VxDeflateEngine.so"));

    IVPEngine* engine = nullptr;
    ASSERT_EQ(VPGetClassObject(CLSID_VxDeflateEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IVPEngine,
                               reinterpret_cast<void**>(&engine)),
              S_OK);
    ASSERT_NE(engine, nullptr);
    engine->Release();

    ASSERT_EQ(vxtest::UnregisterModule("VxDeflateEngine.so"), 0);
    // engine still holds the old pointer from the first creation here, so the null check below
    // proves that a failed call clears the output.
    EXPECT_EQ(VPGetClassObject(CLSID_VxDeflateEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IVPEngine,
                               reinterpret_cast<void**>(&engine)),
              E_FAIL);
    EXPECT_EQ(engine, nullptr);
    // A module that cannot be loaded must give a non-zero exit code, or a failed registration
    // would pass for a good one.
    EXPECT_NE(vxtest::RunRegSvr({"/nonexistent/module.so"}), 0);
}

// Takes four ways to end up without an object: a class that answers S_OK with a null pointer, a
// registered class whose module file is missing, a class that is not registered, and a null output
// pointer. Each must give the same E_FAIL, so callers need to test for one failure only.
TEST(VPGetClassObject, EverythingButAnObjectIsEFail) {
    const std::string plugIns = "SOFTWARE\\Torlesk\\PlugIns\\";
    SetText(plugIns + "{6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F51}\\InprocServer32",
            vxtest::ModulePath("vxcom_test_module.so"));
    SetText(plugIns + kMissingEngine + "\\InprocServer32", "/nonexistent/engine.so");
    CLSID missing{};
    ASSERT_TRUE(SUCCEEDED(CLSIDFromString(u"{00000000-0000-0000-0000-000000000001}", &missing)));

    // Starts as a non-null value so that the check after the first call sees the pointer being
    // cleared and not merely left alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(VPGetClassObject(kNullObjectClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &object),
              E_FAIL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(VPGetClassObject(missing, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &object), E_FAIL);
    // This test uses no fixture and registers no image engine, so the class has no entry in its
    // fresh registry.
    EXPECT_EQ(VPGetClassObject(CLSID_VxImageEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &object),
              E_FAIL);
    EXPECT_EQ(VPGetClassObject(CLSID_VxImageEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, nullptr),
              E_FAIL);
}

TEST_F(RegisteredEngines, TextRoundTripThroughTheAdapterIsByteExact) {
    // One adapter selects the compressor and another, m_adapter, decodes, so nothing chosen on the
    // compressing side can help the decoding side: the body itself has to name its engine.
    CCodecAdapter selector;
    IVPEngine* compressor = nullptr;
    VPENGINE_INITDATA init{};
    CLSID chosen{};
    ASSERT_EQ(
        selector.SelectEngineByMimeType(nullptr, 0, &chosen, "Text/HTML; charset=x", &init, &compressor),
        S_OK);
    ASSERT_NE(compressor, nullptr);
    EXPECT_EQ(chosen, CLSID_VxDeflateEngine);
    // The type comes from the entry for text/html, found although the given MIME type has capitals
    // and a charset parameter.
    EXPECT_EQ(init.nType, 7);

    const std::vector<uint8_t> text = Text(200000);
    const std::vector<uint8_t> body = Compress(compressor, text, 0);
    compressor->Release();

    for (DWORD mode : {VPSTREAM_MODE_DIRECT, VPSTREAM_MODE_DELAYED}) {
        SCOPED_TRACE(mode);
        RecordingCompCtl consumer;
        consumer.mode = mode;
        // The same adapter takes both bodies, so Reset has to finish with the previous one before
        // the new consumer, which lives for one round only, is set.
        ASSERT_EQ(m_adapter.Reset(), S_OK);
        m_adapter.SetCompCtl(&consumer);
        // The mode doubles as the seed of the piece sizes.
        ASSERT_EQ(Feed(body, mode), S_OK);
        EXPECT_EQ(consumer.stream.Bytes(), text);
        EXPECT_EQ(consumer.stream.Ends(), 1);
        // In delayed mode the consumer must learn the full decoded size before the first byte
        // arrives; in direct mode no such promise is checked.
        if (mode == VPSTREAM_MODE_DELAYED) {
            EXPECT_EQ(consumer.announced, text.size());
            EXPECT_EQ(consumer.bytesBeforeReady, 0u);
        }
    }
}

TEST_F(RegisteredEngines, PictureRoundTripGivesTheBitmapAndExtractBitmap) {
    CCodecAdapter selector;
    IVPEngine* compressor = nullptr;
    VPENGINE_INITDATA init{};
    // 4 is the type the image module registers for image/jpeg, so this reaches the same engine as
    // a selection by that MIME type.
    ASSERT_EQ(selector.SelectEngineByType(nullptr, 0, nullptr, 4, &init, &compressor), S_OK);
    ASSERT_NE(compressor, nullptr);
    const Picture picture = TestPicture(120, 80);
    const std::vector<uint8_t> body = Compress(compressor, AsJpeg(picture), 85);
    compressor->Release();

    m_consumer.mode = VPSTREAM_MODE_DELAYED;
    m_adapter.SetCompCtl(&m_consumer);
    ASSERT_EQ(Feed(body, 3), S_OK);
    EXPECT_EQ(m_consumer.param.dwWidth, 120u);
    EXPECT_EQ(m_consumer.param.dwHeight, 80u);
    EXPECT_STREQ(m_consumer.param.szMimeType, "image/bmp");
    ASSERT_EQ(m_consumer.stream.Data().size(), BmpImageSize(120, 80));
    // The picture has been through JPEG and then WebP, both lossy, so the comparison allows a
    // small difference; the text tests compare exact bytes.
    EXPECT_LT(Difference(picture, m_consumer.stream.Bytes()), 8.0);

    std::vector<BYTE> bitmap(m_consumer.param.dwSize);
    // The decompressor keeps its bitmap after handing it to the stream, so ExtractBitmap must
    // still give the same bytes once the body has ended.
    EXPECT_EQ(m_adapter.ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size())), S_OK);
    EXPECT_EQ(bitmap, m_consumer.stream.Bytes());
    void* info = nullptr;
    // The image decompressor answers with its stream parameters once the header has been read, and
    // with null before that.
    EXPECT_EQ(m_adapter.GetInfo(&info), S_OK);
    EXPECT_NE(info, nullptr);
}

TEST_F(RegisteredEngines, MagicIsFoundUpToOffset19Only) {
    CCodecAdapter selector;
    IVPEngine* compressor = nullptr;
    ASSERT_EQ(selector.SelectUniversalEngine(nullptr, 0, nullptr, &compressor, nullptr), S_OK);
    const std::vector<uint8_t> text = Text(5000);
    const std::vector<uint8_t> compressed = Compress(compressor, text, 0);
    compressor->Release();

    for (size_t offset : {size_t{19}, size_t{20}}) {
        SCOPED_TRACE(offset);
        // Puts the compressed body behind 19 or 20 dots, one on each side of the limit for finding
        // the magic.
        std::vector<uint8_t> body(offset, '.');
        body.insert(body.end(), compressed.begin(), compressed.end());
        RecordingCompCtl consumer;
        ASSERT_EQ(m_adapter.Reset(), S_OK);
        m_adapter.SetCompCtl(&consumer);
        // The feed succeeds in both rounds: a body without a magic in reach is not an error but is
        // passed through, dots and compressed bytes alike.
        ASSERT_EQ(Feed(body, 5), S_OK);
        // At 19 the engine decodes; at 20 the body passes unchanged.
        EXPECT_EQ(consumer.stream.Bytes(), offset == 19 ? text : body);
        EXPECT_EQ(consumer.source, offset == 19 ? 1u : static_cast<DWORD>(VPSTREAM_SOURCE_PASSTHROUGH));
    }
}

TEST_F(RegisteredEngines, UnknownCodecNumberFailsEveryWriteOfTheBody) {
    std::vector<uint8_t> body(100, 0);
    std::memcpy(body.data(), "VLX2", 4);
    // Byte 28 is the low byte of the little-endian codec number. The others are zero, so the body
    // asks for codec 77, which neither registered engine has.
    body[28] = 77;
    m_adapter.SetCompCtl(&m_consumer);
    ULONG written = 0;
    // 60 bytes cover the whole 52-byte header, so the codec number is known, and refused, within
    // the first write.
    EXPECT_EQ(m_adapter.Write(body.data(), 60, &written), VPENGINE_E_NOCODEC);
    // Pins the numeric value of the error, so that renumbering the constant fails here and does
    // not silently change what callers receive.
    EXPECT_EQ(static_cast<uint32_t>(VPENGINE_E_NOCODEC), 0x8501000Bu);
    EXPECT_EQ(m_adapter.Write(body.data() + 60, 40, &written), VPENGINE_E_NOCODEC);
    // The failure has to stick through the rest of the body and the end marker, and the consumer
    // must see no stream and no byte.
    EXPECT_EQ(m_adapter.Write(nullptr, 0, &written), VPENGINE_E_NOCODEC);
    EXPECT_TRUE(m_consumer.calls.empty());
    EXPECT_TRUE(m_consumer.stream.Data().empty());
}

TEST(CodecSelection, FirstLoadableEngineInEnumerationOrderThenTheUniversalOne) {
    ASSERT_EQ(vxtest::RegisterModule("VxDeflateEngine.so"), 0);
    ASSERT_EQ(vxtest::RegisterModule("VxImageEngine.so"), 0);
    // An engine that enumerates first, registered for JPEG like the image
    // engine, whose module is missing: it is skipped.
    const std::string codecs = "SOFTWARE\\Torlesk\\CODEC\\";
    // These keys are written before the first call on the selector, which works from a codec table
    // built from them; a key added later could be missed.
    SetNumber(codecs + kMissingEngine + "\\Implemented MIME Types\\image/jpeg",
              "Developer Defined Internal Type", 4);
    SetNumber(codecs + kMissingEngine, "CodecID", 9);
    SetText("SOFTWARE\\Torlesk\\PlugIns\\" + std::string(kMissingEngine) + "\\InprocServer32",
            "/nonexistent.so");
    // Changes only the flags value under the image engine's own key; the type 4 written at
    // registration stays. The module registers image/jpeg with flags 0, so 0x100 in a result must
    // come from here.
    SetNumber(codecs + "{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B02}\\Implemented MIME Types\\image/jpeg",
              "Developer Defined Internal Flags", 0x100);
    SetNumber(codecs + "{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B01}\\Implemented Universal Engine",
              "Developer Defined Internal Flags", 0x40);

    CCodecAdapter selector;
    CLSID* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(selector.GetCodecList(&list, &count), S_OK);
    // The list counts the engine whose module is missing as well, since it only reports what is
    // registered. That engine takes index 0, which is why the real ones are checked at 1 and 2.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[1], CLSID_VxDeflateEngine);
    EXPECT_EQ(list[2], CLSID_VxImageEngine);

    // The rows cover the ways to a choice: MIME type or extension, a match or the universal
    // engine. Capitals and parameters must not prevent a match, and "photo.final.PNG" matches only
    // if the extension starts at its last dot.
    const struct {
        const char* name;
        const char* text; // MIME type, or file name for the extension rows
        bool extension;
        CLSID engine;
        INT type;
        DWORD flags;
    } cases[] = {
        {"skips the missing engine", "Image/JPEG; q=1", false, CLSID_VxImageEngine, 4, 0x100},
        {"universal for unknown content", "application/x-unknown", false, CLSID_VxDeflateEngine, 0, 0x40},
        {"extension after the last dot", "photo.final.PNG", true, CLSID_VxImageEngine, 6, 0},
        {"no dot goes to the universal engine", "README", true, CLSID_VxDeflateEngine, 0, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VPENGINE_INITDATA init{};
        // Starts with a bit set so that the check below can tell adding flags from overwriting
        // them: the JPEG row ends at 0x101, the PNG row stays at 0x1.
        init.dwFlags = 0x1;
        IVPEngine* engine = nullptr;
        CLSID chosen{};
        const HRESULT hr = c.extension
                               ? selector.SelectEngineByExtension(nullptr, 0, &chosen, c.text, &init, &engine)
                               : selector.SelectEngineByMimeType(nullptr, 0, &chosen, c.text, &init, &engine);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(engine, nullptr);
        engine->Release();
        EXPECT_EQ(chosen, c.engine);
        EXPECT_EQ(init.nType, c.type);
        EXPECT_EQ(init.dwFlags, 0x1 | c.flags);
    }

    // Candidates: only the listed engines count, in list order.
    CLSID candidates[] = {CLSID_VxImageEngine};
    CLSID* pCandidates = candidates;
    IVPEngine* engine = nullptr;
    // No type 13 is registered for the image engine, and the universal engine is not among the
    // candidates, so it may not step in although it is installed. With a candidate list the answer
    // is E_FAIL, not the S_FALSE of a search through all engines.
    EXPECT_EQ(selector.SelectEngineByType(&pCandidates, 1, nullptr, 13, nullptr, &engine), E_FAIL);
    EXPECT_EQ(engine, nullptr);
    // GetCodecList allocates the array and the caller releases it with free.
    std::free(list);
}

TEST(CodecSelection, AmongTheLosslessEnginesAPhotoGetsTheUniversalOne) {
    ASSERT_EQ(vxtest::RegisterModule("VxDeflateEngine.so"), 0);
    ASSERT_EQ(vxtest::RegisterModule("VxImageEngine.so"), 0);
    CCodecAdapter selector;
    // GetLosslessCodecs is called here before any selection, so the table is built explicitly
    // first.
    ASSERT_EQ(EnsureCodecTable(), S_OK);
    // The image engine registers itself as lossy: a photo sent by mail must
    // arrive as it was, not recompressed at a quality.
    std::vector<CLSID> lossless = GetLosslessCodecs();
    ASSERT_EQ(lossless, std::vector<CLSID>{CLSID_VxDeflateEngine});
    CLSID* pCandidates = lossless.data();
    CLSID chosen{};
    IVPEngine* engine = nullptr;
    VPENGINE_INITDATA init{};
    // By extension alone jpg belongs to the image engine. The candidate list leaves that engine
    // out, so the choice falls to the universal one.
    ASSERT_EQ(selector.SelectEngineByExtension(&pCandidates, 1, &chosen, "photo.jpg", &init, &engine), S_OK);
    ASSERT_NE(engine, nullptr);
    engine->Release();
    EXPECT_EQ(chosen, CLSID_VxDeflateEngine);
}

TEST(CodecSelection, NoUniversalEngineAnswersSFalseWithoutAnEngine) {
    ASSERT_EQ(vxtest::RegisterModule("VxImageEngine.so"), 0);
    CCodecAdapter selector;
    // A non-null start value shows that the call itself clears the pointer when it finds no
    // engine.
    IVPEngine* engine = reinterpret_cast<IVPEngine*>(1);
    VPENGINE_INITDATA init{};
    EXPECT_EQ(selector.SelectEngineByMimeType(nullptr, 0, nullptr, "text/plain", &init, &engine), S_FALSE);
    EXPECT_EQ(engine, nullptr); // a caller that tests only FAILED() must still test the engine
    // Without an engine the initialisation block must stay as it was, with no flags added.
    EXPECT_EQ(init.dwFlags, 0u);
    engine = reinterpret_cast<IVPEngine*>(1);
    EXPECT_EQ(selector.SelectEngineByMimeType(nullptr, 0, nullptr, "text/plain", &init, nullptr), E_FAIL);
}

TEST(CodecSelection, WithoutACodecTableEverySelectionFails) {
    // No module is registered in this test, so the fresh registry holds nothing to build a codec
    // table from.
    CCodecAdapter selector;
    IVPEngine* engine = nullptr;
    EXPECT_EQ(selector.SelectEngineByType(nullptr, 0, nullptr, 4, nullptr, &engine), E_FAIL);
    EXPECT_EQ(selector.SelectUniversalEngine(nullptr, 0, nullptr, &engine, nullptr), E_FAIL);
    CLSID* list = nullptr;
    DWORD count = 0;
    EXPECT_EQ(selector.GetCodecList(&list, &count), E_FAIL);
    // A compressed body cannot name an engine either.
    RecordingCompCtl consumer;
    selector.SetCompCtl(&consumer);
    // 52 zero bytes with the magic in front make a complete header, so the write gets as far as
    // looking for an engine and fails there, not for lack of data.
    std::vector<uint8_t> body(52, 0);
    std::memcpy(body.data(), "VLX2", 4);
    ULONG written = 0;
    EXPECT_EQ(selector.Write(body.data(), 52, &written), VPENGINE_E_NOCODEC);
}

} // namespace
} // namespace vxcodec::test
