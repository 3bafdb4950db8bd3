#include "bridge/protocol/http_head.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace zembrook::bridge {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_target_char(unsigned char c) { return c > 0x20 && c != 0x7f; }

// Field values: visible characters, spaces, tabs and any byte of 0x80 and up.
bool is_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return std::string_view(v);
    return std::nullopt;
}

ParsedHead parse_request_head(std::string_view buffer, std::size_t max_headers) {
    ParsedHead out;
    // Lines end with CR LF; a bare CR or LF is malformed.
    std::size_t pos = 0;
    auto next_line = [&](std::string_view& line) -> HeadParse {
        auto end = buffer.find(kCrLf, pos);
        std::string_view rest = buffer.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (rest.find_first_of("\r\n") != std::string_view::npos) {
            // A CR at the very end may still be followed by its LF.
            if (end == std::string_view::npos && rest.find('\n') == std::string_view::npos &&
                rest.find('\r') == rest.size() - 1)
                return HeadParse::incomplete;
            return HeadParse::malformed;
        }
        if (end == std::string_view::npos) return HeadParse::incomplete;
        line = rest;
        pos = end + 2;
        return HeadParse::complete;
    };

    std::string_view line;
    if (auto s = next_line(line); s != HeadParse::complete) {
        out.state = s;
        return out;
    }
    // Request line: METHOD SP target SP HTTP/1.x
    auto sp1 = line.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return {HeadParse::malformed, {}, 0};
    std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                     version = line.substr(sp2 + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return is_token_char(c); }) ||
        target.empty() || !std::all_of(target.begin(), target.end(), [](char c) { return is_target_char(c); }) ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return {HeadParse::malformed, {}, 0};
    out.head.method = method;
    out.head.target = target;

    for (;;) {
        if (auto s = next_line(line); s != HeadParse::complete) {
            out.state = s;
            out.head = {};
            return out;
        }
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return {HeadParse::malformed, {}, 0};
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); }))
            return {HeadParse::malformed, {}, 0};
        std::string_view value = trim_ows(line.substr(colon + 1));
        if (!std::all_of(value.begin(), value.end(), [](char c) { return is_value_char(c); }))
            return {HeadParse::malformed, {}, 0};
        if (out.head.headers.size() == max_headers) return {HeadParse::malformed, {}, 0};
        out.head.headers.emplace_back(std::string(name), utf8_lossy(value));
    }
    out.state = HeadParse::complete;
    out.length = pos;
    return out;
}

bool host_names_bridge(std::optional<std::string_view> host, std::uint16_t port) {
    if (!host) return false;
    const std::string suffix = ":" + std::to_string(port);
    if (!host->ends_with(suffix)) return false;
    const std::string_view name = host->substr(0, host->size() - suffix.size());
    return name == "127.0.0.1" || iequals(name, "localhost");
}

bool upgrade_requests_websocket(std::optional<std::string_view> value) {
    if (!value) return false;
    std::string lower(*value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower.find("websocket") != std::string::npos;
}

std::string status_reply(std::string_view status) {
    std::string out = "HTTP/1.1 ";
    out += status;
    out += "\r\nX-Zembrook-Bridge: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return out;
}

std::string upgrade_reply(std::string_view accept_value) {
    std::string out =
        "HTTP/1.1 101 Switching Protocols\r\nX-Zembrook-Bridge: 1\r\nUpgrade: websocket\r\nConnection: "
        "Upgrade\r\nSec-WebSocket-Accept: ";
    out += accept_value;
    out += "\r\n\r\n";
    return out;
}

std::string file_reply_head(std::string_view content_type, std::size_t length, std::string_view cache_control) {
    std::string out = "HTTP/1.1 200 OK\r\nX-Zembrook-Bridge: 1\r\nContent-Type: ";
    out += content_type;
    out += "\r\nContent-Length: ";
    out += std::to_string(length);
    out += "\r\nCache-Control: ";
    out += cache_control;
    out += "\r\nConnection: close\r\n\r\n";
    return out;
}

std::string websocket_accept_value(std::string_view key) {
    auto trimmed = key;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!trimmed.empty() && space(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && space(trimmed.back())) trimmed.remove_suffix(1);
    std::string input(trimmed);
    input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

}  // namespace zembrook::bridge
