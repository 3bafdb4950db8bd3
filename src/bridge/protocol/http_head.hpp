#pragma once
// The one HTTP/1.1 request head a bridge connection carries, and the exact
// reply heads the bridge writes. Peers match on these bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook::bridge {

struct RequestHead {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    // The first header of that name, names compared without ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

enum class HeadParse { complete, incomplete, malformed };

struct ParsedHead {
    HeadParse state = HeadParse::incomplete;
    RequestHead head;
    std::size_t length = 0;  // bytes of the head, final empty line included
};

// Parses the start of `buffer` as a request head with room for `max_headers`.
ParsedHead parse_request_head(std::string_view buffer, std::size_t max_headers);

// True when the value, lower-cased, holds "websocket".
bool upgrade_requests_websocket(std::optional<std::string_view> value);

// True when the Host header names the bridge itself: "127.0.0.1:<port>" or
// "localhost:<port>" (the name without regard to ASCII case). A page under
// any other name that resolves here is not the program's.
bool host_names_bridge(std::optional<std::string_view> host, std::uint16_t port);

// "404 Not Found", "400 Bad Request", "403 Forbidden".
std::string status_reply(std::string_view status);
std::string upgrade_reply(std::string_view accept_value);
std::string file_reply_head(std::string_view content_type, std::size_t length, std::string_view cache_control);

// Base64 of the SHA-1 of the key (trimmed) and the protocol's identifier.
std::string websocket_accept_value(std::string_view key);

}  // namespace zembrook::bridge
