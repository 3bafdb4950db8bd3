// A 256 MiB archive download from the stand-in origin on loopback:
// `download_archive` (its own redirect loop, 1 MiB pieces and buffer, the
// digest while writing, progress events) beside a bare libcurl download to a
// file hashed as it arrives, in the same run. Run in Release:
//   build/bench/bench/archive_download_bench
// The download should stay within 1.2 times the bare one.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ipc/app_handle.hpp"
#include "projects/archive_download.hpp"
#include "template-origin/template_origin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

constexpr std::size_t kArchiveBytes = 256u << 20;

class NoApp final : public ipc::AppHandle {
public:
    AppState* managed_state() override { return nullptr; }
};

// One origin for the whole run, serving the same bytes to both.
test::TemplateOrigin& origin() {
    static test::TemplateOrigin served;
    static const bool put = [] {
        std::string body(kArchiveBytes, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 7);
        served.put("/v1/templates/bench-1.zip", {200, std::move(body)});
        return true;
    }();
    (void)put;
    return served;
}

// Made when a benchmark starts and removed when it ends.
fs::path work_folder() {
    fs::path folder = fs::temp_directory_path() / ("zembrook-download-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void BM_DownloadArchive(benchmark::State& state) {
    NoApp app;
    const std::string url = origin().base_url() + "/v1/templates/bench-1.zip";
    const fs::path destination = work_folder() / "bench-1.zip.part";
    for (auto _ : state) {
        fs::remove(destination);
        auto digest = projects::download_archive(app, {"bench", url, destination, std::nullopt, false});
        if (!digest) std::abort();
        benchmark::DoNotOptimize(digest);
    }
    fs::remove(destination);
    fs::remove(work_folder());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}
BENCHMARK(BM_DownloadArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)
    ->ReportAggregatesOnly(true);

struct BareFile {
    int fd = -1;
    EVP_MD_CTX* digest = nullptr;
};

std::size_t bare_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& file = *static_cast<BareFile*>(user);
    const std::size_t bytes = size * count;
    EVP_DigestUpdate(file.digest, data, bytes);
    for (std::size_t done = 0; done < bytes;) {
        ssize_t n = ::write(file.fd, data + done, bytes - done);
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// The floor: libcurl's default set-up writing each piece to a new file and
// hashing it on the way.
void BM_BareCurlToHashedFile(benchmark::State& state) {
    const std::string url = origin().base_url() + "/v1/templates/bench-1.zip";
    const fs::path destination = work_folder() / "bare.zip";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        fs::remove(destination);
        BareFile file{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), EVP_MD_CTX_new()};
        EVP_DigestInit_ex(file.digest, EVP_sha256(), nullptr);
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bare_write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(file.digest, out, &length);
        benchmark::DoNotOptimize(out);
        curl_easy_cleanup(curl);
        EVP_MD_CTX_free(file.digest);
        ::close(file.fd);
    }
    fs::remove(destination);
    fs::remove(work_folder());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
}
BENCHMARK(BM_BareCurlToHashedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
