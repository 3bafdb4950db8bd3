#include "engines/discovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/utf8.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::engines {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool is_regular_file_followed(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder_followed(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Scans an open folder; `folder` is its path, for the candidates' paths.
void scan_open_folder(int folder_fd, const fs::path& folder, unsigned depth, const std::string& source,
                      std::vector<EngineCandidate>& out) {
    DirStream dir = open_dir_stream(UniqueFd(folder_fd));
    if (!dir) return;
    while (true) {
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) return;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st{};
            if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        const fs::path path = folder / std::string(name);
        if (type == DT_DIR) {
            if (depth == 0) continue;
            // Entered through the open folder without following a link, so a
            // folder swapped for a link after the listing is not entered.
            int child = ::openat(dir.fd(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) scan_open_folder(child, path, depth - 1, source, out);
            continue;
        }
        if (is_godot_executable_name(path)) out.push_back({path, source});
    }
}

// Reads a snap description: a regular file (links followed, since a snap's
// "current" is a link), never more than the cap, without blocking on a FIFO.
std::optional<std::string> read_snap_yaml(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSnapYamlBytes) return std::nullopt;
    std::string text;
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxSnapYamlBytes) return std::nullopt;  // grew after the size check
    }
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

// Leading white space, in bytes.
std::size_t indent_of(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!is_unicode_whitespace(next_char(line, next))) break;
        pos = next;
    }
    return pos;
}

std::string_view strip_quotes(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// The command path: relative, every component a plain name ("." and empty
// components inside are passed over, a leading "." is not).
bool is_plain_relative(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    bool first = true;
    bool named = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return false;
        if (part == "." && first) return false;
        if (!part.empty() && part != ".") named = true;
        first = false;
        start = end + 1;
    }
    return named;
}

std::optional<std::string> command_path(std::string_view trimmed_line) {
    std::string_view value = strip_quotes(trim_whitespace(trimmed_line.substr(8)));
    std::size_t pos = 0;
    std::size_t word_end = value.size();
    while (pos < value.size()) {
        std::size_t at = pos;
        if (is_unicode_whitespace(next_char(value, pos))) {
            word_end = at;
            break;
        }
    }
    std::string_view word = value.substr(0, word_end);
    if (word.starts_with("$SNAP/")) word.remove_prefix(6);
    else if (word.starts_with("${SNAP}/")) word.remove_prefix(8);
    if (!is_plain_relative(word)) return std::nullopt;
    return std::string(word);
}

}  // namespace

bool is_godot_executable_name(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) return false;
    const std::string lower = ascii_lower(name);
    if (lower.size() < 5 || !lower.starts_with("godot")) return false;
    return is_regular_file_followed(path);
}

void scan_folder_for_godot(const fs::path& folder, unsigned depth, const std::string& source,
                           std::vector<EngineCandidate>& out) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    scan_open_folder(fd, folder, depth, source, out);
}

std::vector<EngineCandidate> find_godot_engines() {
    std::vector<EngineCandidate> out;
    if (const char* path_var = std::getenv("PATH")) {
        std::string_view rest = path_var;
        while (true) {
            std::size_t colon = rest.find(':');
            const fs::path folder(std::string(rest.substr(0, colon)));
            for (const char* name : {"godot", "godot4"}) {
                fs::path candidate = folder / name;
                if (is_godot_executable_name(candidate)) out.push_back({candidate, "path"});
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (auto godot = env_value("GODOT")) {
        const fs::path path(*godot);
        if (is_folder_followed(path)) scan_folder_for_godot(path, 1, "godotenv", out);
        else if (is_godot_executable_name(path)) out.push_back({path, "godotenv"});
    }
    auto home = env_value("USERPROFILE");
    if (!home) home = env_value("HOME");
    if (home) {
        const fs::path folder(*home);
        scan_folder_for_godot(folder / ".gdvm", 3, "gdvm", out);
        scan_folder_for_godot(folder / "Desktop", 2, "folder", out);
        scan_folder_for_godot(folder / "Downloads", 2, "folder", out);
    }
    for (auto& candidate : out) {
        // An unresolved launcher keeps its path; its version read says why.
        auto outcome = resolve_snap_godot(candidate.path);
        if (auto* resolved = std::get_if<SnapResolved>(&outcome)) candidate.path = resolved->path;
    }
    return out;
}

SnapOutcome resolve_snap_godot(const fs::path& path) {
    fs::path current = path;
    fs::path launcher;
    for (int hop = 0;; ++hop) {
        if (hop == kMaxSnapLinkHops) return NotSnapLauncher{};
        std::error_code ec;
        fs::path target = fs::read_symlink(current, ec);
        if (ec) return NotSnapLauncher{};
        if (target.is_relative() && current.has_parent_path()) target = current.parent_path() / target;
        if (target.filename() == "snap") {
            launcher = current;
            break;
        }
        current = target;
    }
    const fs::path bin = launcher.parent_path();
    const std::string name = launcher.filename().string();
    if (bin.filename() != "bin" || name.empty() || !is_valid_utf8(name)) return NotSnapLauncher{};
    const std::size_t dot = name.find('.');
    const std::string snap = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string app = dot == std::string::npos ? name : name.substr(dot + 1);
    const fs::path snap_folder = bin.parent_path() / snap / "current";
    auto yaml = read_snap_yaml(snap_folder / "meta" / "snap.yaml");
    if (!yaml) return NotSnapLauncher{};
    auto command = find_snap_app_command(*yaml, app);
    if (!command) return SnapUnresolved{};
    return SnapResolved{snap_folder / *command};
}

std::optional<std::string> find_snap_app_command(std::string_view snap_yaml, std::string_view app) {
    enum class Phase { before_apps, in_apps };
    Phase phase = Phase::before_apps;
    std::optional<std::size_t> app_indent;
    // A plain value with a mark for none: GCC took an optional here for
    // read before it was set.
    constexpr std::size_t kNoChildIndent = static_cast<std::size_t>(-1);
    std::size_t child_indent = kNoChildIndent;
    bool selected = false;
    std::size_t start = 0;
    while (start < snap_yaml.size()) {
        std::size_t end = snap_yaml.find('\n', start);
        if (end == std::string_view::npos) end = snap_yaml.size();
        std::string_view line = snap_yaml.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trim_whitespace(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const std::size_t indent = indent_of(line);
        if (phase == Phase::before_apps) {
            if (indent == 0 && trimmed == "apps:") phase = Phase::in_apps;
            continue;
        }
        if (indent == 0) return std::nullopt;
        if (!app_indent) app_indent = indent;
        if (indent < *app_indent) return std::nullopt;
        if (indent == *app_indent) {
            child_indent = kNoChildIndent;
            selected = false;
            if (trimmed.ends_with(':')) {
                std::string_view key = strip_quotes(trim_whitespace(trimmed.substr(0, trimmed.size() - 1)));
                selected = key == app;
            }
            continue;
        }
        if (!selected) continue;
        if (child_indent == kNoChildIndent) child_indent = indent;
        if (indent != child_indent) continue;
        if (trimmed.size() > 7 && trimmed.starts_with("command:")) return command_path(trimmed);
    }
    return std::nullopt;
}

Result<fs::path> resolve_godot_executable(const fs::path& path) {
    auto outcome = resolve_snap_godot(path);
    if (auto* resolved = std::get_if<SnapResolved>(&outcome)) return resolved->path;
    if (std::holds_alternative<SnapUnresolved>(outcome)) return fail(std::string(kSnapUnresolved));
    const std::string name = path.filename().string();
    constexpr std::string_view kConsole = "_console.exe";
    if (!name.empty() && is_valid_utf8(name) && name.size() >= kConsole.size() &&
        ascii_lower(name.substr(name.size() - kConsole.size())) == kConsole) {
        fs::path sibling = path.parent_path() / (name.substr(0, name.size() - kConsole.size()) + ".exe");
        if (is_regular_file_followed(sibling)) return sibling;
    }
    return path;
}

}  // namespace zembrook::engines
