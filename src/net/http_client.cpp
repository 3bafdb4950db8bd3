#include "net/http_client.hpp"

#include <curl/curl.h>

#include <mutex>

namespace zembrook::net {

// Connections, name look-ups and TLS sessions shared between requests; the
// share handle's own locks are the mutexes below, one per kind of data.
class HttpClient {
public:
    HttpClient() {
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~HttpClient() {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    CURLSH* share() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<HttpClient*>(self)->locks_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<HttpClient*>(self)->locks_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        return static_cast<std::size_t>(data) < kLocks ? static_cast<std::size_t>(data) : 0;
    }
    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* share_ = nullptr;
    std::mutex locks_[kLocks];
};

namespace {

struct Transfer {
    HttpResponseSink* sink = nullptr;
    CURL* curl = nullptr;
    bool head_sent = false;
    Status error;
};

Status deliver_head(Transfer& t) {
    if (t.head_sent) return {};
    t.head_sent = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> stated;
    if (length >= 0) stated = static_cast<std::uint64_t>(length);
    return t.sink->head ? t.sink->head(status, stated) : Status{};
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (auto head = deliver_head(t); !head) {
        t.error = head;
        return 0;
    }
    if (t.sink->body) {
        if (auto taken = t.sink->body(std::string_view(data, bytes)); !taken) {
            t.error = taken;
            return 0;
        }
    }
    return bytes;
}

}  // namespace

Result<std::shared_ptr<HttpClient>> get_shared_http_client() {
    static const Result<std::shared_ptr<HttpClient>> client = []() -> Result<std::shared_ptr<HttpClient>> {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("http_client_init_failed");
        auto made = std::make_shared<HttpClient>();
        if (made->share() == nullptr) return fail("http_client_init_failed");
        return made;
    }();
    return client;
}

HttpRequest build_traced_request_str(const HttpClientHandle& handle, std::string method, std::string url) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.time_limit = handle.time_limit;
    return request;
}

Status send_http_request(const HttpClientHandle& handle, const HttpRequest& request, HttpResponseSink& sink) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail("http_transport_failed:curl_easy_init");
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());

    Transfer transfer{&sink, curl, false, {}};
    if (handle.client) curl_easy_setopt(curl, CURLOPT_SHARE, handle.client->share());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count() * 1000));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode sent = curl_easy_perform(curl);
    Status outcome;
    if (!transfer.error) outcome = transfer.error;
    else if (sent != CURLE_OK) outcome = fail(std::string("http_transport_failed:") + curl_easy_strerror(sent));
    else outcome = deliver_head(transfer);  // an empty body still has a head
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return outcome;
}

}  // namespace zembrook::net
