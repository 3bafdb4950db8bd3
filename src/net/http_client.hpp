#pragma once
// The app-wide HTTP client. Least form: it is built once per process with
// one fixed set-up (http and https only, no proxy of its own choosing beyond
// libcurl's environment rules), shares its connections and name look-ups
// between requests, and sends one request at a time per call, streaming the
// body to the caller. It adds no trace header yet: the account server's
// requests do not go through it today.
//
// Redirects are never left to libcurl: a request that follows them does so
// in its own loop, one address at a time, so every target is checked before
// anything is sent to it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::net {

class HttpClient;

// The client, or the text of why it could not be built (kept: never rebuilt).
Result<std::shared_ptr<HttpClient>> get_shared_http_client();

// A client with a per-request time limit.
struct HttpClientHandle {
    std::shared_ptr<HttpClient> client;
    std::chrono::seconds time_limit{30};
};

// What a request does with a redirect answer (301, 302, 303, 307, 308 with
// a Location).
enum class Redirects {
    none,        // handed to the sink like any other answer
    follow,      // http and https targets are followed
    https_only,  // a target that is not https stops the request
};

// Why a followed request stopped at a redirect, after "http_transport_failed:".
inline constexpr std::string_view kRedirectLeftHttps = "a redirect left https";
inline constexpr std::string_view kRedirectLeftHttp = "a redirect left http and https";
inline constexpr std::string_view kTooManyRedirects = "too many redirects";

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent to the first address and to redirect targets of the same scheme,
    // host and port; dropped for any other, so a credential never follows a
    // redirect to somebody else.
    std::vector<std::pair<std::string, std::string>> headers;
    // The whole request, redirects included.
    std::chrono::seconds time_limit{30};
    Redirects redirects = Redirects::none;
    // Addresses one request may visit, the first included: a redirect after
    // the last stops the request with kTooManyRedirects.
    int max_addresses = 10;
    // Connecting to one address; none: only the time limit bounds it.
    std::optional<std::chrono::seconds> connect_limit;
    // The most bytes one body piece holds (libcurl's receive buffer); 0:
    // libcurl's own 16 KiB.
    std::size_t piece_size = 0;
    // Asked about once a second while the request runs, also while no byte
    // arrives (a stalled server, a slow connect), so a person's Cancel does
    // not wait for the next piece; its error ends the request and is the
    // call's answer unchanged.
    StopCheck stop;
};

// A request for that method and address carrying the handle's time limit.
HttpRequest build_traced_request_str(const HttpClientHandle& handle, std::string method, std::string url);

// What the caller does with the answer: the head (status, and the stated
// length when there is one) before any body; then each piece of the body.
// An error from either ends the transfer and is the call's answer.
struct HttpResponseSink {
    std::function<Status(long status, std::optional<std::uint64_t> content_length)> head;
    std::function<Status(std::string_view piece)> body;
};

inline constexpr std::string_view kHttpTransportFailed = "http_transport_failed:";

// Sends the request and streams the final answer into the sink (a followed
// redirect's own answer never reaches it). Errors: the sink's, or
// "http_transport_failed:<libcurl's text or a redirect's refusal above>".
Status send_http_request(const HttpClientHandle& handle, const HttpRequest& request, HttpResponseSink& sink);

}  // namespace zembrook::net
