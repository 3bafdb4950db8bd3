#include "lifecycle/request_checks.hpp"

#include <array>
#include <optional>

#include "base/text_tokens.hpp"
#include "base/utf8.hpp"

namespace zembrook::lifecycle {
namespace {

constexpr std::string_view kAdsPath = "/v1/local-client/ads";

bool allowed_ads_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%&+-./:=?_").find(c) != std::string_view::npos;
}

}  // namespace

Result<ConnectorKind> parse_connector_id(std::string_view id) {
    for (std::size_t i = 0; i <= static_cast<std::size_t>(ConnectorKind::fal); ++i)
        if (connector_id(static_cast<ConnectorKind>(i)) == id) return static_cast<ConnectorKind>(i);
    return fail("connector_unknown");
}

Result<std::string> check_ads_path(std::string_view path) {
    auto refused = [&] { return fail("ads_path_invalid: " + std::string(path)); };
    for (char c : path)
        if (!allowed_ads_char(c)) return refused();
    // Decoded until nothing changes (twice-encoded dots decode twice); a
    // broken escape is refused rather than guessed at.
    std::string text(path);
    for (int round = 0; round < 4; ++round) {
        if (text.find("..") != std::string::npos) return refused();
        if (text.find('%') == std::string::npos) break;
        auto decoded = percent_decode_strict(text);
        if (!decoded) return refused();
        if (round == 3) return refused();
        text = std::move(*decoded);
    }
    if (path == kAdsPath) return std::string(path);
    if (path.starts_with(kAdsPath) && (path[kAdsPath.size()] == '/' || path[kAdsPath.size()] == '?'))
        return std::string(path);
    return refused();
}

bool is_portable_file_name(std::string_view name) {
    name = trim_whitespace(name);
    if (name.empty() || name.size() > 120 || name == "." || name == ".." || name.ends_with('.')) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = next_char(name, pos);
        if (c < 32 || (c >= 127 && c <= 159)) return false;
        if (c < 128 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace zembrook::lifecycle
