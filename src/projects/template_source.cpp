#include "projects/template_source.hpp"

#include "base/utf8.hpp"

namespace zembrook::projects {
namespace {

constexpr std::size_t kMaxSourceBytes = 2048;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool is_name(std::string_view s, std::size_t max) {
    if (s.empty() || s.size() > max || s == "." || s == "..") return false;
    for (char c : s)
        if (!is_name_char(c)) return false;
    return true;
}

// Host names of letters, digits, "-" and "."; no user, no port.
bool is_host(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

bool is_plain_path(std::string_view p) {
    for (unsigned char c : p)
        if (c <= 0x20 || c == 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return false;
    return true;
}

}  // namespace

std::optional<std::string> parse_template_source(std::string_view source) {
    source = trim_whitespace(source);
    if (source.empty() || source.size() > kMaxSourceBytes) return std::nullopt;
    if (source.starts_with("template:")) {
        std::string_view id = source.substr(9);
        if (!is_name(id, 64)) return std::nullopt;
        return std::string(source);
    }
    if (!source.starts_with("https://")) return std::nullopt;
    std::string_view rest = source.substr(8);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    std::string_view path_and_more = rest.substr(slash);
    if (!is_host(host) || !is_plain_path(path_and_more)) return std::nullopt;
    std::string_view path = path_and_more.substr(0, path_and_more.find_first_of("?#"));
    if (host == "github.com") {
        bool bare = path.size() == path_and_more.size();
        std::string_view p = path.substr(1);
        if (p.ends_with('/')) p.remove_suffix(1);
        auto mid = p.find('/');
        if (bare && mid != std::string_view::npos) {
            std::string_view owner = p.substr(0, mid), repo = p.substr(mid + 1);
            if (repo.ends_with(".git")) repo.remove_suffix(4);
            if (is_name(owner, 100) && is_name(repo, 100))
                return "https://github.com/" + std::string(owner) + "/" + std::string(repo);
        }
    }
    // Shared archives come named "Game.ZIP" as often as "game.zip".
    if (path.size() > 5 && ascii_lower(path).ends_with(".zip") && path.find("/..") == std::string_view::npos)
        return std::string(source);
    return std::nullopt;
}

TemplateSourceKind classify_template_source(std::string_view source) {
    if (source.size() >= 9 && source.starts_with("template:")) return TemplateSourceKind::catalogue_template;
    const std::string lowered = ascii_lower(source.substr(0, source.find_first_of("?#")));
    if (lowered.size() >= 4 && lowered.ends_with(".zip")) return TemplateSourceKind::zip_link;
    return TemplateSourceKind::repository;
}

}  // namespace zembrook::projects
