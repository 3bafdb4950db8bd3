#include "net/http_client.hpp"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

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

using Clock = std::chrono::steady_clock;

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
    HttpResponseSink* sink = nullptr;
    CURL* curl = nullptr;
    const std::string* url = nullptr;  // the address asked
    bool follow = false;  // a redirect answer is held back from the sink
    std::optional<std::string> location;  // the Location header of the latest answer
    bool head_sent = false;
    std::optional<std::string> redirect;  // the target of a redirect answer held back
    long redirect_status = 0;
    const StopCheck* stop = nullptr;
    Status error;
};

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (auto go_on = run_stop_check(*t.stop); !go_on) {
        t.error = go_on;
        return 1;  // libcurl ends the transfer with "aborted by callback"
    }
    return 0;
}

// A Location resolved against the address asked; none when it is not an
// address libcurl can read.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return std::nullopt;
    std::optional<std::string> out;
    char* text = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) {
        out = std::string(text);
    }
    curl_free(text);
    curl_url_cleanup(parsed);
    return out;
}

// The redirect's absolute target when this answer is one the request follows.
// Read from the header itself: libcurl settles its own redirect address only
// once the transfer is over, after the body the caller must not receive.
std::optional<std::string> redirect_target(Transfer& t, long status) {
    if (!t.follow || !is_redirect_status(status) || !t.location) return std::nullopt;
    return resolve_location(*t.url, *t.location);
}

bool starts_without_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Each header line of each answer (1xx ones too): a status line starts an
// answer afresh; its Location is kept.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        t.location.reset();
    } else if (starts_without_case(line, "location:")) {
        line.remove_prefix(9);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        t.location = std::string(line);
    }
    return bytes;
}

Status deliver_head(Transfer& t) {
    if (t.head_sent) return {};
    t.head_sent = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (auto target = redirect_target(t, status)) {
        t.redirect = std::move(target);
        t.redirect_status = status;
        return fail("redirect");  // ends this answer's transfer; never reaches the caller
    }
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

// The parts of an address a redirect is judged by.
struct Origin {
    std::string scheme;  // lower case
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(parsed, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
            std::string out(text);
            curl_free(text);
            return out;
        };
        auto scheme = part(CURLUPART_SCHEME, 0);
        auto host = part(CURLUPART_HOST, 0);
        auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (scheme && host && port) origin = Origin{*scheme, *host, *port};
    }
    curl_url_cleanup(parsed);
    return origin;
}

struct Hop {
    Status outcome;                       // the answer's outcome when it was not a followed redirect
    std::optional<std::string> redirect;  // the target of a redirect to follow
    long status = 0;                      // that redirect's status
};

Hop send_one(const HttpClientHandle& handle, const HttpRequest& request, const std::string& method,
             const std::string& url, bool with_headers, Clock::time_point deadline, HttpResponseSink& sink) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {fail(std::string(kHttpTransportFailed) + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)), {}};
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return {fail(std::string(kHttpTransportFailed) + "curl_easy_init"), {}};
    curl_slist* headers = nullptr;
    if (with_headers)
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());

    Transfer transfer;
    transfer.sink = &sink;
    transfer.curl = curl;
    transfer.url = &url;
    transfer.follow = request.redirects != Redirects::none;
    if (handle.client) curl_easy_setopt(curl, CURLOPT_SHARE, handle.client->share());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    if (request.connect_limit)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_limit->count() * 1000));
    if (request.piece_size > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(request.piece_size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (request.stop) {
        transfer.stop = &request.stop;
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
    CURLcode sent = curl_easy_perform(curl);
    Hop hop;
    hop.status = transfer.redirect_status;
    if (transfer.redirect) hop.redirect = std::move(transfer.redirect);
    else if (!transfer.error) hop.outcome = transfer.error;
    else if (sent != CURLE_OK) hop.outcome = fail(std::string(kHttpTransportFailed) + curl_easy_strerror(sent));
    else if (auto head = deliver_head(transfer); transfer.redirect) {
        hop.redirect = std::move(transfer.redirect);  // a redirect without a body
        hop.status = transfer.redirect_status;
    } else {
        hop.outcome = head;  // an empty body still has a head
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return hop;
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
    const Clock::time_point deadline = Clock::now() + request.time_limit;
    const std::optional<Origin> first = origin_of(request.url);
    std::string method = request.method;
    std::string url = request.url;
    bool with_headers = true;
    for (int visited = 1;; ++visited) {
        Hop hop = send_one(handle, request, method, url, with_headers, deadline, sink);
        if (!hop.redirect) return hop.outcome;
        const std::optional<Origin> target = origin_of(*hop.redirect);
        const std::string scheme = target ? target->scheme : std::string();
        if (request.redirects == Redirects::https_only && scheme != "https")
            return fail(std::string(kHttpTransportFailed) + std::string(kRedirectLeftHttps));
        if (scheme != "https" && scheme != "http")
            return fail(std::string(kHttpTransportFailed) + std::string(kRedirectLeftHttp));
        if (visited >= request.max_addresses)
            return fail(std::string(kHttpTransportFailed) + std::string(kTooManyRedirects));
        // As browsers do: a 303, and a 301 or 302 after a POST, asks for
        // the target with GET; 307 and 308 keep the method.
        if ((hop.status == 303 && method != "HEAD") || ((hop.status == 301 || hop.status == 302) && method == "POST"))
            method = "GET";
        with_headers = with_headers && first && target == first;
        url = std::move(*hop.redirect);
    }
}

}  // namespace zembrook::net
