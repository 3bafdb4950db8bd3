#include "projects/zip_link.hpp"

#include <optional>
#include <vector>

#include "base/text_tokens.hpp"
#include "base/utf8.hpp"

namespace zembrook::projects {
namespace {

constexpr std::string_view kNameInvalid = "creator_zip_name_invalid: This .zip's name can't name a folder.";

// GitHub's web pages answer under both names; its archive links carry the
// repository's name where the file name is only the branch or tag.
bool is_github_web_host(std::string_view host) {
    const std::string lowered = ascii_lower(host);
    return lowered == "github.com" || lowered == "www.github.com";
}

bool is_repository_name(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.find_first_not_of('.') == std::string_view::npos) return false;
    for (char c : name) {
        const bool allowed = is_ascii_letter(static_cast<unsigned char>(c)) ||
                             is_ascii_digit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.starts_with('/')) path.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            segments.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

std::optional<std::string> name_from_file_segment(std::string_view segment) {
    auto decoded = percent_decode_strict(segment);
    if (!decoded || !is_valid_utf8(*decoded)) return std::nullopt;
    if (decoded->size() < 4 || ascii_lower(std::string_view(*decoded).substr(decoded->size() - 4)) != ".zip")
        return std::nullopt;
    return std::string(trim_whitespace(std::string_view(*decoded).substr(0, decoded->size() - 4)));
}

}  // namespace

Result<std::string> zip_link_game_name(std::string_view address) {
    std::string_view rest = address;
    const auto scheme = rest.find("://");
    if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return fail(std::string(kNameInvalid));
    const std::string_view host = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    const auto segments = path_segments(path);

    std::optional<std::string> name;
    if (is_github_web_host(host) && segments.size() > 2 && segments[2] == "archive") {
        if (is_repository_name(segments[1])) name = std::string(segments[1]);
    } else {
        name = name_from_file_segment(segments.back());
    }
    if (!name) return fail(std::string(kNameInvalid));
    std::string kept(trim_whitespace(first_chars(*name, kZipLinkNameChars)));
    if (kept.empty()) return fail(std::string(kNameInvalid));
    return kept;
}

}  // namespace zembrook::projects
