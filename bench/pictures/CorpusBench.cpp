// The project's web corpus through the whole path, at each quality step: nginx
// serves it, bin/vxaccel fetches and compresses it, bin/vxproxy (started from
// the registry with that quality factor) decodes it for curl. For each step
// the table gives link bytes / origin bytes (all, text, pictures), the mean
// and worst SSIM of the pictures as a page shows them (both sides decoded
// and laid on white) and how many bodies crossed the link larger than they
// left the origin.
//
//   vxbench_pictures CORPUS_DIR [QF ...]     (default steps: 10 25 50 75 100)
#include "plugins/codec/image/Picture.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "tests/support/vxtest_proxy_host.h"
#include "tests/support/vxtest_ssim.h"
#include "tests/support/vxtest_tunnel_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto StatsValue = vxtest::AccelServer::StatsValue;

// The bytes stay in memory for the whole run: they are what nginx is given to serve and also the
// reference for the size and SSIM comparisons.
struct CorpusFile {
    std::string name;
    std::string bytes;
    bool picture;
};

// Reads each entry whole and decides by its extension, in lower case only, whether it counts as a
// picture. Sorting by name gives every step the same request order.
std::vector<CorpusFile> ReadCorpus(const fs::path& dir) {
    std::vector<CorpusFile> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string ext = entry.path().extension().string();
        files.push_back({entry.path().filename().string(),
                         {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                         ext == ".jpg" || ext == ".png" || ext == ".gif"});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

// The SSIM of what the browser got against the origin's picture; -1 when
// either does not decode or the sizes differ.
double PictureSsim(const std::string& origin, const std::string& got) {
    // An exception from either decode becomes -1, so one broken picture counts as a failure of its
    // step and does not end the run.
    try {
        const vxcodec::Picture a =
            vxcodec::DecodePicture({reinterpret_cast<const uint8_t*>(origin.data()), origin.size()});
        const vxcodec::Picture b =
            vxcodec::DecodePicture({reinterpret_cast<const uint8_t*>(got.data()), got.size()});
        // SsimRgb takes a single width and height for both pixel buffers, so it may be called only
        // when the two sizes agree.
        if (a.width != b.width || a.height != b.height)
            return -1;
        return vxtest::SsimRgb(a.rgb, b.rgb, a.width, a.height);
    } catch (...) {
        return -1;
    }
}

// Bytes on the two sides of the tunnel for one column of the table. The ratio is 0 when nothing
// was counted, as for a corpus without pictures, which avoids a division by zero.
struct Totals {
    unsigned long long origin = 0, link = 0;
    double Ratio() const { return origin ? static_cast<double>(link) / static_cast<double>(origin) : 0; }
};

// One nginx and one vxaccel serve all the steps, while each step gets a proxy of its own. Returns
// 2 as soon as one of them does not start, and 0 otherwise, even when single files failed, since
// those only show in the table.
int Run(const fs::path& corpusDir, const std::vector<unsigned>& steps) {
    const std::vector<CorpusFile> corpus = ReadCorpus(corpusDir);
    vxtest::NginxOrigin origin;
    if (origin.Port() == 0) {
        std::fprintf(stderr, "vxbench_pictures: nginx: %s\n", origin.Problem().c_str());
        return 2;
    }
    for (const CorpusFile& file : corpus)
        origin.WriteFile("/" + file.name, file.bytes);
    // The account's password has to match the one given to TunnelSettings below, or the proxy
    // cannot log in.
    vxtest::AccelServer server("authenticate = yes\n[account alice]\npassword = s3cret\n");
    if (server.Port() == 0) {
        std::fprintf(stderr, "vxbench_pictures: vxaccel: %s\n", server.ErrorOutput().c_str());
        return 2;
    }
    std::printf("corpus: %zu files, %llu bytes\n\n", corpus.size(),
                static_cast<unsigned long long>(
                    std::accumulate(corpus.begin(), corpus.end(), size_t{0},
                                    [](size_t n, const auto& f) { return n + f.bytes.size(); })));
    std::printf("| QF | link/origin | text | pictures | mean SSIM | worst SSIM (picture) | bodies that grew "
                "| failures |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (unsigned qf : steps) {
        // The proxy lives for one pass of the loop: it ends with the step, and the next one starts
        // with the next quality factor.
        vxtest::ProxyHost proxy({}, {}, vxtest::TunnelSettings(server.Port(), "s3cret", qf));
        if (proxy.Port() == 0) {
            std::fprintf(stderr, "vxbench_pictures: vxproxy: %s\n", proxy.Problem().c_str());
            return 2;
        }
        Totals all, text, pictures;
        // SSIM is at most 1, so a start of 2 makes the first measured picture the worst so far. A
        // printed 2.0000 without a name means that no picture was measured.
        double ssimSum = 0, worst = 2;
        std::string worstName;
        int measured = 0, grew = 0, failures = 0;
        for (const CorpusFile& file : corpus) {
            // The factor in the query makes the URL differ from step to step. The server outlives
            // the steps and its figures are looked up by URL, so this keeps one step from reading
            // another's.
            const std::string url =
                "http://" + origin.Authority() + "/" + file.name + "?qf=" + std::to_string(qf);
            const vxtest::CurlResult got = vxtest::RunCurl(url, proxy.Authority());
            const std::string stats = server.RequestStats(url);
            // A good answer to curl is not enough: without the server's own figures for the URL
            // there are no link bytes to count, so that is a failure too.
            if (got.status != 0 || got.httpCode != 200 || stats.empty()) {
                ++failures;
                std::fprintf(stderr, "vxbench_pictures: %s: curl %d, HTTP %d %s\n", file.name.c_str(),
                             got.status, got.httpCode, got.error.c_str());
                continue;
            }
            const unsigned long long in = StatsValue(stats, "origin_in"), out = StatsValue(stats, "link_out");
            // The loop runs over pointers, so it changes the totals themselves. Each file goes
            // into the overall total and into one of the other two.
            for (Totals* t : {&all, file.picture ? &pictures : &text})
                t->origin += in, t->link += out;
            // The comparison adds 0 or 1. It sets the body that was sent against the file's own
            // size, not against the origin_in figure.
            grew += StatsValue(stats, "body_out") > file.bytes.size();
            if (!file.picture)
                continue;
            // The byte totals already include this file, so a picture that fails here still counts
            // in the ratios, though not in the mean or worst SSIM.
            const double ssim = PictureSsim(file.bytes, got.body);
            if (ssim < 0) {
                ++failures;
                std::fprintf(stderr, "vxbench_pictures: %s does not decode as the origin's picture\n",
                             file.name.c_str());
                continue;
            }
            ssimSum += ssim;
            ++measured;
            if (ssim < worst)
                worst = ssim, worstName = file.name;
        }
        std::printf("| %u | %.3f | %.3f | %.3f | %.4f | %.4f (%s) | %d | %d |\n", qf, all.Ratio(),
                    text.Ratio(), pictures.Ratio(), measured ? ssimSum / measured : 0.0, worst,
                    worstName.c_str(), grew, failures);
        // Standard output is buffered when it goes to a pipe or file; the flush lets each row
        // appear before the next step begins.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vxbench_pictures CORPUS_DIR [QF ...]\n");
        return 2;
    }
    std::vector<unsigned> steps;
    for (int i = 2; i < argc; ++i)
        steps.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
    if (steps.empty())
        steps = {10, 25, 50, 75, 100};

    // mkdtemp replaces the six X characters in place, so it needs a writable string; afterwards
    // root holds the real directory name.
    std::string root = (fs::temp_directory_path() / "vxbench.XXXXXX").string();
    if (!mkdtemp(root.data())) {
        perror("mkdtemp");
        return 2;
    }
    // Set before the first module is registered. Programs started later inherit it through the
    // environment and so work on the same temporary state.
    setenv("VX_STATE_ROOT", root.c_str(), 1);
    int rc = 0;
    // The loop goes on after a failure, so every module that cannot be registered is named in one
    // run. The status then stays 2 and no step is measured.
    for (const char* module : {"VxPanel.so", "VxHttpProcessor.so", "VxDeflateEngine.so", "VxImageEngine.so",
                               "VxBrotliEngine.so", "VxZstdEngine.so"}) {
        if (vxtest::RegisterModule(module) != 0) {
            std::fprintf(stderr, "vxbench_pictures: cannot register %s\n", module);
            rc = 2;
        }
    }
    if (rc == 0)
        rc = Run(argv[1], steps);
    // Run has returned, so its servers and proxies are gone before their state is deleted. With
    // the error code a failed deletion neither throws nor changes the exit status.
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
