#include "path_policy/godot_recent_projects.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/file_io.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/root_handle.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

std::optional<std::string> nonempty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool is_regular_following_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct ListEntry {
    std::string folder;
    bool favorite = false;
};

std::vector<ListEntry> parse_projects_cfg(std::string_view bytes) {
    std::string text = utf8_lossy(bytes);
    std::string_view rest = text;
    while (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    std::vector<ListEntry> entries;
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_whitespace(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string folder;
            std::string_view inner = line.substr(1, line.size() - 2);
            for (std::size_t i = 0; i < inner.size(); ++i) {
                if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == ']') {
                    folder += ']';
                    ++i;
                } else {
                    folder += inner[i];
                }
            }
            if (!trim_whitespace(folder).empty()) entries.push_back(ListEntry{std::move(folder), false});
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || entries.empty()) continue;
        if (trim_whitespace(line.substr(0, equals)) != "favorite") continue;
        entries.back().favorite = trim_whitespace(line.substr(equals + 1)) == "true";
    }
    return entries;
}

// Components as path comparison sees them: repeated and trailing "/" and
// inner "." steps make no difference.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!path.empty() && path.front() == '/') parts.emplace_back("/");
    bool first = true;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        at = slash == std::string_view::npos ? path.size() : slash + 1;
        if (part.empty() || (part == "." && !(first && parts.empty()))) continue;
        first = false;
        parts.push_back(part);
    }
    return parts;
}

std::string duplicate_key(std::string_view folder) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.remove_suffix(1);
    return std::string(folder);
}

}  // namespace

std::optional<std::string> read_plain_regular_file(const std::string& path, std::uint64_t limit) {
    // Non-blocking, so a named pipe is refused by kind instead of waited on.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
        return std::nullopt;
    }
    auto bytes = read_to_end(fd.get(), limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::string> user_godot_projects_cfg_path() {
    std::optional<std::string> base = nonempty_env("XDG_DATA_HOME");
    if (!base) {
        auto home = nonempty_env("HOME");
        if (!home) return std::nullopt;
        base = join_rooted_path(*home, ".local/share");
    }
    return join_rooted_path(*base, "godot/projects.cfg");
}

std::optional<std::string> self_contained_projects_cfg_path(std::string_view engine_executable) {
    auto folder = path_parent(engine_executable);
    if (!folder) return std::nullopt;
    std::string_view dir = *folder;
    auto last = path_parent(dir);
    bool in_bundle = false;
    if (last) {
        std::string_view macos = dir.substr(last->size());
        while (!macos.empty() && macos.front() == '/') macos.remove_prefix(1);
        auto contents_parent = path_parent(*last);
        if (macos == "MacOS" && contents_parent) {
            std::string_view contents = last->substr(contents_parent->size());
            while (!contents.empty() && contents.front() == '/') contents.remove_prefix(1);
            in_bundle = contents == "Contents";
        }
    }
    if (in_bundle) {
        for (int i = 0; i < 3; ++i) {
            auto up = path_parent(dir);
            if (!up) return std::nullopt;
            dir = *up;
        }
    }
    std::string base(dir);
    if (!is_regular_following_links(join_rooted_path(base, "._sc_")) &&
        !is_regular_following_links(join_rooted_path(base, "_sc_"))) {
        return std::nullopt;
    }
    return join_rooted_path(base, "editor_data/projects.cfg");
}

std::vector<std::string> godot_recent_project_candidates(const std::vector<std::string>& engine_executables) {
    std::vector<std::string> candidates;
    if (auto user = user_godot_projects_cfg_path()) candidates.push_back(std::move(*user));
    for (const auto& engine : engine_executables) {
        auto list = self_contained_projects_cfg_path(engine);
        if (!list) continue;
        auto parts = path_components(*list);
        bool known = std::any_of(candidates.begin(), candidates.end(),
                                 [&](const std::string& c) { return path_components(c) == parts; });
        if (!known) candidates.push_back(std::move(*list));
    }
    return candidates;
}

std::vector<GodotRecentProject> read_godot_recent_projects(const std::vector<std::string>& candidates) {
    std::vector<GodotRecentProject> records;
    std::set<std::string> seen;
    for (const auto& candidate : candidates) {
        if (records.size() >= kRecentProjectsLimit) break;
        auto bytes = read_plain_regular_file(candidate, kProjectsCfgLimit);
        if (!bytes) continue;
        for (auto& entry : parse_projects_cfg(*bytes)) {
            if (records.size() >= kRecentProjectsLimit) break;
            if (entry.folder.empty() || entry.folder.front() != '/') continue;
            if (!seen.insert(duplicate_key(entry.folder)).second) continue;
            if (!is_regular_following_links(join_rooted_path(entry.folder, "project.godot"))) continue;
            GodotRecentProject record;
            record.name = read_project_display_name(entry.folder);
            record.favorite = entry.favorite;
            record.lastEditedMs = project_last_edited_ms(entry.folder);
            record.folderPath = std::move(entry.folder);
            records.push_back(std::move(record));
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const GodotRecentProject& a, const GodotRecentProject& b) {
        if (a.favorite != b.favorite) return a.favorite;
        if (a.lastEditedMs.has_value() != b.lastEditedMs.has_value()) return a.lastEditedMs.has_value();
        return a.lastEditedMs.value_or(0) > b.lastEditedMs.value_or(0);
    });
    return records;
}

std::optional<std::uint64_t> project_last_edited_ms(std::string_view folder) {
    std::string base(folder);
    auto godot = path_modified_ms(join_rooted_path(base, "project.godot"));
    auto cache = path_modified_ms(join_rooted_path(base, ".fscache"));
    if (godot && cache) return std::max(*godot, *cache);
    return godot ? godot : cache;
}

std::optional<std::string> read_project_display_name(std::string_view folder) {
    auto bytes = read_plain_regular_file(join_rooted_path(folder, "project.godot"), kProjectGodotLimit);
    if (!bytes) return std::nullopt;
    GodotConfig config = parse_godot_config_text(utf8_lossy(*bytes));
    return godot_config_string(config.section("application"), "config/name");
}

}  // namespace zembrook

// The codecs of the records godot_recent_projects.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(GodotRecentProject);
}  // namespace zembrook
