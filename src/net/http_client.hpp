#pragma once
// The app-wide HTTP client. Least form: it is built once per process with
// one fixed set-up (no redirects followed, http and https only, no proxy
// of its own choosing beyond libcurl's environment rules), shares its
// connections and name look-ups between requests, and sends one request at a
// time per call, streaming the body to the caller. It adds no trace header
// yet: the account server's requests do not go through it today.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace zembrook::net {

class HttpClient;

// The client, or the text of why it could not be built (kept: never rebuilt).
Result<std::shared_ptr<HttpClient>> get_shared_http_client();

// A client with a per-request time limit.
struct HttpClientHandle {
    std::shared_ptr<HttpClient> client;
    std::chrono::seconds time_limit{30};
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::seconds time_limit{30};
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

// Sends the request and streams the answer into the sink. Errors: the
// sink's, or "http_transport_failed:<libcurl's text>".
Status send_http_request(const HttpClientHandle& handle, const HttpRequest& request, HttpResponseSink& sink);

}  // namespace zembrook::net
