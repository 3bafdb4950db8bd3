#include "codec/account_answers.hpp"

#include <algorithm>

#include "base/hashing.hpp"
#include "base/utf8.hpp"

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

SubmoduleStatus submodule_status(std::string path, std::string commit, bool checked_out,
                                 const std::vector<SubmoduleChange>& found) {
    SubmoduleStatus out{std::move(path), std::move(commit), SubmoduleState::uninitialized, {}};
    if (!checked_out) return out;
    for (auto change : {SubmoduleChange::new_commits, SubmoduleChange::modified_content, SubmoduleChange::untracked_content})
        if (std::find(found.begin(), found.end(), change) != found.end()) out.changed.push_back(change);
    out.state = out.changed.empty() ? SubmoduleState::clean : SubmoduleState::modified;
    return out;
}

namespace {

// The host and the path of a remote's address, when it names a host.
std::optional<std::pair<std::string, std::string>> host_and_path(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        if (equal_ignoring_ascii_case(url.substr(0, scheme), "file")) return std::nullopt;
        std::string_view rest = url.substr(scheme + 3);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            authority = authority.substr(0, close + 1);
        } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            authority = authority.substr(0, colon);
        }
        if (authority.empty()) return std::nullopt;
        return std::pair{std::string(authority), std::string(path)};
    }
    // The short form "[user@]host:path"; a colon after a slash is a local path.
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(0, colon).find('/') != std::string_view::npos) return std::nullopt;
    std::string_view host = url.substr(0, colon);
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (host.empty()) return std::nullopt;
    return std::pair{std::string(host), std::string(url.substr(colon + 1))};
}

}  // namespace

GitRemote git_remote_of(std::string name, std::string url) {
    GitRemote remote{std::move(name), std::move(url)};
    auto parts = host_and_path(remote.url);
    if (!parts) return remote;
    remote.host = parts->first;
    const bool github = equal_ignoring_ascii_case(parts->first, "github.com") ||
                        equal_ignoring_ascii_case(parts->first, "www.github.com");
    if (!github) return remote;
    std::string_view path = parts->second;
    while (path.ends_with('/')) path.remove_suffix(1);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0 || path.find('/', slash + 1) != std::string_view::npos) return remote;
    std::string_view owner = path.substr(0, slash);
    std::string_view repository = path.substr(slash + 1);
    if (repository.ends_with(".git")) repository.remove_suffix(4);
    if (repository.empty()) return remote;
    remote.owner = std::string(owner);
    remote.repository = std::string(repository);
    remote.html_url = "https://github.com/" + *remote.owner + "/" + *remote.repository;
    return remote;
}

namespace {

constexpr std::uint64_t kConflictTextLimit = 524288;
constexpr std::uint64_t kConflictImageLimit = 8388608;
constexpr std::size_t kBinaryProbeBytes = 8000;

std::optional<std::string_view> image_media_type(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension;
    for (char c : name.substr(dot + 1)) extension += ascii_lower(c);
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "webp") return "image/webp";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "svg") return "image/svg+xml";
    return std::nullopt;
}

}  // namespace

ConflictSide conflict_side_of(std::string_view path, const std::optional<std::string>& content) {
    if (!content) return ConflictSide{false, 0};
    ConflictSide side{true, content->size()};
    if (auto media = image_media_type(path)) {
        if (content->size() <= kConflictImageLimit)
            side.image = "data:" + std::string(*media) + ";base64," + base64_encode(*content);
        return side;
    }
    const std::string_view head = std::string_view(*content).substr(0, kBinaryProbeBytes);
    if (content->size() <= kConflictTextLimit && head.find('\0') == std::string_view::npos && is_valid_utf8(*content))
        side.text = *content;
    return side;
}

}  // namespace zembrook::codec

// The codecs of the records account_answers.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(GitHubAccount);
ZEMBROOK_RECORD_CODEC(GitHubStatusAnswer);
ZEMBROOK_RECORD_CODEC(GitHubDeviceCodeAnswer);
ZEMBROOK_RECORD_CODEC(GitHubConnectPoll);
ZEMBROOK_RECORD_CODEC(GitHubPerson);
ZEMBROOK_RECORD_CODEC(GitHubCollaboratorsAnswer);
ZEMBROOK_RECORD_CODEC(VersionControlProgress);
ZEMBROOK_RECORD_CODEC(VersionControlStatus);
ZEMBROOK_RECORD_CODEC(VersionControlCommit);
ZEMBROOK_RECORD_CODEC(SubmoduleStatus);
ZEMBROOK_RECORD_CODEC(GitRemote);
ZEMBROOK_RECORD_CODEC(GitHubStateAnswer);
ZEMBROOK_RECORD_CODEC(ConflictSide);
ZEMBROOK_RECORD_CODEC(ConflictOrigin);
ZEMBROOK_RECORD_CODEC(ConflictSidesAnswer);
ZEMBROOK_RECORD_CODEC(FileDiffAnswer);
ZEMBROOK_RECORD_CODEC(SyncAnswer);
ZEMBROOK_RECORD_CODEC(BrowserSignInReturn);
ZEMBROOK_RECORD_CODEC(AccountSignInPhase);
ZEMBROOK_RECORD_CODEC(SignInCancelAnswer);
}  // namespace zembrook::codec
