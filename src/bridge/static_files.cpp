#include "bridge/static_files.hpp"

#include "base/utf8.hpp"

namespace zembrook::bridge {
namespace {

std::optional<int> hex_pair(std::string_view two) {
    // Two characters read as a hexadecimal number 0..255; a leading "+" is
    // allowed among them (%+5 is the byte 5).
    int value = 0;
    std::size_t i = 0;
    if (two[0] == '+') i = 1;
    if (i == 2) return std::nullopt;
    for (; i < 2; ++i) {
        char c = two[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

std::optional<std::string> map_request_path(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/') return std::nullopt;
    if (target == "/") return "index.html";
    std::string decoded;
    std::string_view rest = target.substr(1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        if (rest.size() - i < 3) return std::nullopt;
        auto byte = hex_pair(rest.substr(i + 1, 2));
        if (!byte) return std::nullopt;
        decoded += static_cast<char>(*byte);
        i += 2;
    }
    if (!is_valid_utf8(decoded)) return std::nullopt;
    if (decoded.find_first_of(std::string_view("\0%\\", 3)) != std::string::npos) return std::nullopt;
    std::string_view text = decoded;
    std::size_t start = 0;
    for (;;) {
        auto slash = text.find('/', start);
        auto piece = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece == "." || piece == "..") return std::nullopt;
        if (slash == std::string_view::npos) {
            if (piece.find('.') == std::string_view::npos) return "index.html";
            break;
        }
        start = slash + 1;
    }
    return decoded;
}

std::optional<BridgeAsset> find_bridge_asset(std::string_view asset_path, BridgeHost& host) {
    auto asset = host.find_asset(asset_path);
    if (!asset) return std::nullopt;
    if (asset->content_type.starts_with("text/html") && !asset_path.ends_with(".html")) return std::nullopt;
    return asset;
}

std::string_view cache_control_for(std::string_view asset_path) {
    if (asset_path.size() >= 13 && asset_path.starts_with("_expo/static/")) return "public, max-age=31536000, immutable";
    return "no-store";
}

}  // namespace zembrook::bridge
