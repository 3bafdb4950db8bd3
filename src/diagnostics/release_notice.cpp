#include "diagnostics/release_notice.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "account/server_address.hpp"
#include "base/utf8.hpp"
#include "codec/json.hpp"

namespace zembrook {
namespace {

constexpr auto kReuseFor = std::chrono::seconds(1800);
constexpr long kTimeoutMs = 10'000;
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

std::mutex g_notice_lock;  // guards g_notice; held through a fetch
std::optional<LinuxReleaseNotice> g_notice;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    std::size_t n = size * count;
    // A notice is a few lines: a larger body ends the transfer.
    if (body->size() + n > kMaxBodyBytes) return 0;
    body->append(data, n);
    return n;
}

Result<LinuxReleaseNotice> fetch_notice() {
    auto base = account_server_base_url();
    if (!base) return fail("linux_release_client_failed");
    std::string url = *base + "/v1/linux/app/version";
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail("linux_release_client_failed");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, url.starts_with("https://") ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode sent = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (sent != CURLE_OK) return fail("linux_release_request_failed");
    if (status < 200 || status > 299) return fail("linux_release_http_" + std::to_string(status));
    auto parsed = codec::Json::parse(body);
    if (!parsed || !parsed->is_object()) return fail("linux_release_body_unreadable");
    LinuxReleaseNotice notice{std::string(kBuiltInDownloadPage), std::nullopt, std::chrono::steady_clock::now()};
    if (const auto* latest = parsed->find("latest"); latest && latest->as_string()) {
        auto text = trim_whitespace(*latest->as_string());
        if (!text.empty()) notice.latest = std::string(text);
    }
    if (const auto* page = parsed->find("downloadPage"); page && page->as_string()) {
        auto text = trim_whitespace(*page->as_string());
        if (text.starts_with("https://")) notice.download_page = std::string(text);
    }
    return notice;
}

}  // namespace

std::optional<LinuxReleaseNotice> read_linux_release_notice(bool refresh) {
    std::lock_guard lock(g_notice_lock);
    if (g_notice && !refresh && std::chrono::steady_clock::now() - g_notice->fetched_at < kReuseFor) return g_notice;
    auto fetched = fetch_notice();
    if (fetched) g_notice = std::move(*fetched);
    else std::fprintf(stderr, "linux_release_check_failed:%s\n", fetched.error().c_str());
    return g_notice;
}

void forget_linux_release_notice() {
    std::lock_guard lock(g_notice_lock);
    g_notice.reset();
}

}  // namespace zembrook
