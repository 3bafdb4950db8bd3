#include "play/preview_exit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <tuple>

#include "base/local_path_redaction.hpp"
#include "base/os_error.hpp"
#include "base/text_scrub.hpp"
#include "base/utf8.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::play {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRunEndPrefix = "zembrook-run-end ";
// The project identity's own prefix: the tag takes what follows it.
constexpr std::string_view kProjectIdPrefix = "zbp_";

UniqueFd open_log_folder(const fs::path& project_root, bool create) {
    UniqueFd root(::open(project_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return {};
    if (create && ::mkdirat(root.get(), ".zembrook", 0777) != 0 && errno != EEXIST) return {};
    return UniqueFd(::openat(root.get(), ".zembrook", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The log's last `bytes`, read without following a link; a regular file only.
std::optional<std::string> read_log_tail(const fs::path& project_root, std::size_t bytes, struct stat* state) {
    UniqueFd folder = open_log_folder(project_root, false);
    if (!folder) return std::nullopt;
    UniqueFd fd(::openat(folder.get(), "last-run.log", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (state != nullptr) *state = st;
    auto size = static_cast<std::uint64_t>(st.st_size);
    off_t start = static_cast<off_t>(size > bytes ? size - bytes : 0);
    std::string text(std::min<std::uint64_t>(size, bytes), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pread(fd.get(), text.data() + done, text.size() - done, start + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // shortened while read
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return utf8_lossy(text);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        auto end = text.find('\n');
        lines.push_back(trim_whitespace(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_error_line(std::string_view line) {
    constexpr std::string_view kNotTheCause = "ERROR: Capture not registered:";
    if (line.size() >= 30 && line.starts_with(kNotTheCause)) return false;
    return find_error_marker(line);
}

std::optional<std::string_view> choose_error_line(const std::vector<std::string_view>& lines) {
    for (std::size_t k = lines.size(); k-- > 0;) {
        if (lines[k].find("CrashHandlerException") == std::string_view::npos &&
            lines[k].find("Program crashed") == std::string_view::npos)
            continue;
        for (std::size_t i = k; i-- > 0;)
            if (is_error_line(lines[i])) return lines[i];
        return std::nullopt;
    }
    for (auto line : lines)
        if (is_error_line(line)) return line;
    return std::nullopt;
}

// One message line: the project folder as "res://", the home folder as
// "%USERPROFILE%", other local paths "[path]", white space collapsed.
std::optional<std::string> summarize_line(std::string_view line, const fs::path& project_root) {
    std::string text(line);
    auto substitute = [&text](std::string folder, std::string_view placeholder) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.size() < 2) return;
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
            std::size_t end = at + folder.size();
            if (end < text.size() && text[end] != '/' && text[end] != ' ' && text[end] != '"' && text[end] != '\'') {
                at = end;
                continue;
            }
            if (end < text.size() && text[end] == '/' && placeholder.ends_with("//")) ++end;
            text.replace(at, end - at, placeholder);
            at += placeholder.size();
        }
    };
    substitute(project_root.lexically_normal().string(), "res://");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') substitute(home, "%USERPROFILE%");
    std::string collapsed = collapse_whitespace(redact_local_paths(text));
    std::string_view cut = trim_whitespace(first_chars(collapsed, 200));
    if (cut.empty()) return std::nullopt;
    return std::string(cut);
}

}  // namespace

Result<std::pair<UniqueFd, UniqueFd>> open_last_run_log(const fs::path& project_root) {
    UniqueFd folder = open_log_folder(project_root, true);
    if (!folder) return fail(last_os_error());
    UniqueFd out(::openat(folder.get(), "last-run.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) return fail(last_os_error());
    struct stat st {};
    if (::fstat(out.get(), &st) != 0) return fail(last_os_error());
    if (!S_ISREG(st.st_mode)) return fail(os_error_text(EINVAL));
    UniqueFd err(::fcntl(out.get(), F_DUPFD_CLOEXEC, 3));
    if (!err) return fail(last_os_error());
    return std::pair{std::move(out), std::move(err)};
}

std::optional<std::string> read_last_run_log_tail(const fs::path& project_root) {
    return read_log_tail(project_root, kLastRunTailBytes, nullptr);
}

std::optional<std::string> read_run_end_reason(const fs::path& project_root,
                                               std::chrono::system_clock::time_point run_start) {
    struct stat st {};
    auto tail = read_log_tail(project_root, kLastRunTailBytes, &st);
    if (!tail) return std::nullopt;
    auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (modified < run_start) return std::nullopt;
    auto lines = split_lines(*tail);
    for (std::size_t i = lines.size(); i-- > 0;) {
        std::string_view line = lines[i];
        if (line.size() <= 16 || !line.starts_with(kRunEndPrefix)) continue;
        std::string_view rest = line.substr(kRunEndPrefix.size());
        while (!rest.empty()) {
            auto space = rest.find_first_of(" \t");
            std::string_view item = rest.substr(0, space);
            if (item.starts_with("reason=")) return std::string(item.substr(7));
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string sanitize_tag_text(std::string_view text) {
    std::string replaced;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                    c == '_';
        replaced.push_back(keep ? c : '_');
    }
    std::string out;
    for (std::size_t i = 0; i < replaced.size();) {
        auto end = replaced.find('_', i);
        if (end == std::string::npos) end = replaced.size();
        if (end > i) {
            if (!out.empty()) out.push_back('_');
            out.append(replaced, i, end - i);
        }
        i = end + 1;
    }
    return out;
}

std::optional<std::string> find_crash_handler_line(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        if (line.find("CrashHandlerException") != std::string::npos) return line;
    return std::nullopt;
}

std::pair<PreviewExitKind, int> preview_exit_kind(int wait_status) {
    int low = wait_status & 0x7f;
    if (low == 0x7f) return {PreviewExitKind::unknown, 0};
    if (low != 0) return {PreviewExitKind::signal, low};
    int code = (wait_status >> 8) & 0xff;
    if (code != 0) return {PreviewExitKind::exit_code, code};
    return {PreviewExitKind::clean, 0};
}

std::optional<std::string> preview_error_signature(std::string_view log, const fs::path& project_root) {
    auto lines = split_lines(log);
    auto line = choose_error_line(lines);
    if (!line) return std::nullopt;
    auto message = summarize_line(*line, project_root);
    if (!message) return std::nullopt;
    std::string_view rest = *message;
    if (auto marker = rest.find("ERROR:"); marker != std::string_view::npos) rest.remove_prefix(marker + 6);

    std::vector<std::string> files, words;
    while (!rest.empty()) {
        auto space = rest.find_first_of(" \t\n\r");
        std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (word.empty()) continue;
        if (auto at = word.find("res://"); at != std::string_view::npos) {
            std::string_view path = word.substr(at + 6);
            while (!path.empty() && std::string_view("\"')],.:;").find(path.back()) != std::string_view::npos)
                path.remove_suffix(1);
            while (!path.empty() && path.back() == '/') path.remove_suffix(1);
            std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
            if (!segment.empty()) {
                std::string name = sanitize_tag_text(segment);
                if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
                continue;
            }
        }
        if (word.find_first_of("/\\") != std::string_view::npos || word.find("[path]") != std::string_view::npos)
            words.emplace_back("path");
        else
            words.push_back(sanitize_tag_text(word));
    }
    std::string joined;
    for (const auto* list : {&files, &words})
        for (const auto& entry : *list) {
            if (entry.empty()) continue;
            if (!joined.empty()) joined.push_back('_');
            joined += entry;
        }
    if (joined.size() > 128) joined.resize(128);
    auto first = joined.find_first_not_of('_');
    if (first == std::string::npos) return std::nullopt;
    joined = joined.substr(first, joined.find_last_not_of('_') - first + 1);
    return joined;
}

PreviewExitFacts build_preview_exit_report(int wait_status, bool waited_for_ready, std::uint64_t waited_milliseconds,
                                           const fs::path& project_root) {
    PreviewExitFacts facts;
    std::tie(facts.kind, facts.number) = preview_exit_kind(wait_status);
    facts.waited_for_ready = waited_for_ready;
    facts.waited_milliseconds = waited_milliseconds;
    if (auto root = open_project_root(project_root.string())) {
        if (auto id = read_project_identity(*root)) {
            std::string_view trimmed = trim_whitespace(*id);
            if (trimmed.starts_with(kProjectIdPrefix)) {
                std::string taken;
                for (char c : trimmed.substr(kProjectIdPrefix.size())) {
                    if (taken.size() == 12) break;
                    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') taken += c;
                }
                if (!taken.empty()) facts.project_tag = "world_proj_" + taken;
            }
        }
    }
    if (auto log = read_log_tail(project_root, kExitSignatureLogBytes, nullptr))
        facts.error_signature = preview_error_signature(*log, project_root);
    return facts;
}

}  // namespace zembrook::play
