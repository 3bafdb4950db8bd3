#include "play_packs/play_pack_links.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace zembrook::play_packs {
namespace {

// Scheme and host compared without case; the rest as written.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The text up to the first "?" or "#".
std::string_view before_query(std::string_view text) { return text.substr(0, text.find_first_of("?#")); }

std::optional<std::string> id_of(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (!is_play_pack_id(path)) return std::nullopt;
    return std::string(path);
}

}  // namespace

bool is_play_pack_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<std::string> parse_play_pack_link(std::string_view link) {
    link = trim_whitespace(link);
    if (starts_with_nocase(link, "zembrook://play/")) return id_of(before_query(link.substr(16)));
    for (std::string_view scheme : {"https://", "http://"}) {
        if (!starts_with_nocase(link, scheme)) continue;
        std::string_view rest = before_query(link.substr(scheme.size()));
        auto slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0) return std::nullopt;
        std::string_view path = rest.substr(slash);
        if (!path.starts_with("/play/")) return std::nullopt;
        path.remove_prefix(6);
        // Only the first two segments: "/play/<id>", an optional final "/".
        if (auto next = path.find('/'); next != std::string_view::npos && next + 1 != path.size()) return std::nullopt;
        return id_of(path);
    }
    return std::nullopt;
}

std::optional<PlaytestLink> parse_playtest_link(std::string_view link) {
    link = trim_whitespace(link);
    if (!starts_with_nocase(link, "zembrook://playtests/")) return std::nullopt;
    std::string_view rest = link.substr(21);
    auto id = id_of(before_query(rest));
    if (!id) return std::nullopt;
    PlaytestLink out{*id, std::nullopt};
    auto q = rest.find('?');
    if (q == std::string_view::npos) return out;
    std::string_view query = rest.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (pair.starts_with("from=")) {
            std::string_view value = pair.substr(5);
            // A label is a short word; anything else is dropped, never echoed.
            if (is_play_pack_id(value)) out.from = std::string(value);
            break;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

void open_playtest_from_link(ipc::AppHandle& app, const std::string& pack_id) {
    if (app.managed_state() == nullptr) {
        std::fprintf(stderr, "playtest: link_open_before_startup pack=%s\n", pack_id.c_str());
        return;
    }
    std::fprintf(stderr, "playtest: link_open_unavailable pack=%s\n", pack_id.c_str());
}

}  // namespace zembrook::play_packs
