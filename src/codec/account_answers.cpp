#include "codec/account_answers.hpp"

namespace zembrook::codec {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

std::optional<GitRemote> match_github_remote(std::optional<GitRemote> remote, std::string_view html_url) {
    if (!remote || !remote->html_url || !equal_ignoring_ascii_case(*remote->html_url, html_url)) return std::nullopt;
    return remote;
}

}  // namespace zembrook::codec
