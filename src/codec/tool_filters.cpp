#include "codec/tool_filters.hpp"

#include <glib.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>

#include "base/utf8.hpp"

namespace zembrook::codec {

namespace {

// The full Unicode lower-case mapping, as names are compared by these rules.
std::string unicode_lower(std::string_view text) {
    std::string valid = utf8_lossy(text);
    gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string out(lowered);
    g_free(lowered);
    return out;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(next_char(text, pos));
    return out;
}

bool ascii_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string file_name_of(const std::filesystem::directory_entry& entry) {
    return utf8_lossy(entry.path().filename().native());
}

}  // namespace

bool skip_export_folder(const ExportWalkEntry& entry, const std::set<std::string, std::less<>>& known_files) {
    if (!entry.is_folder) return false;
    auto slash = entry.path.rfind('/');
    std::string_view last = slash == std::string::npos ? std::string_view(entry.path)
                                                       : std::string_view(entry.path).substr(slash + 1);
    return last.starts_with('.') || known_files.contains(entry.path + "/.gdignore") ||
           known_files.contains(entry.path + "/project.godot");
}

bool export_glob_match(std::string_view pattern, std::string_view name) {
    const std::u32string p = code_points(unicode_lower(pattern));
    const std::u32string n = code_points(unicode_lower(name));
    // matched[j]: the pattern so far matches the first j characters of the name.
    std::vector<char> matched(n.size() + 1, 0), next(n.size() + 1, 0);
    matched[0] = 1;
    for (char32_t pc : p) {
        std::fill(next.begin(), next.end(), 0);
        if (pc == U'*') {
            char run = 0;
            for (std::size_t j = 0; j <= n.size(); ++j) next[j] = run = static_cast<char>(run | matched[j]);
        } else {
            for (std::size_t j = 1; j <= n.size(); ++j) {
                bool one = pc == U'?' ? n[j - 1] != U'.' : n[j - 1] == pc;
                next[j] = static_cast<char>(matched[j - 1] && one);
            }
        }
        matched.swap(next);
    }
    return matched[n.size()] != 0;
}

bool outside_listed_prefixes(const std::vector<std::string>& prefixes, std::string_view name) {
    const std::string lowered = unicode_lower(name);
    for (const auto& prefix : prefixes) {
        if (prefix.size() + 2 <= name.size() && lowered.starts_with(unicode_lower(prefix))) return false;
    }
    return true;
}

std::optional<std::string> read_small_file(const std::filesystem::path& folder, std::string_view name) {
    const auto path = folder / name;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kSmallFileLimit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || content.size() > kSmallFileLimit) return std::nullopt;
    return content;
}

bool counts_as_csharp_source(const std::vector<std::string>& excluded_prefixes, std::string_view path) {
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || path.size() - dot - 1 != 2) return false;
    if (ascii_lower(path.substr(dot + 1)) != "cs") return false;
    static constexpr std::array<std::string_view, 8> kAddedFolders{
        ".zembrook/stage-capabilities", "stage_generated",     "addons/boujie_water_shader",
        "addons/limboai",               "addons/kickback",     "addons/phantom_camera",
        "addons/zembrook_rooms",        "addons/zembrook_editor"};
    for (auto folder : kAddedFolders) {
        if (path == folder) return false;
        if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') return false;
        if (folder.size() > path.size() && folder.starts_with(path) && folder[path.size()] == '/') return false;
    }
    for (const auto& prefix : excluded_prefixes)
        if (path.starts_with(prefix)) return false;
    return true;
}

bool is_version_name(std::string_view name) {
    auto dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) return false;
    for (char c : name.substr(0, dot))
        if (c < '0' || c > '9') return false;
    return name[dot + 1] >= '0' && name[dot + 1] <= '9';
}

bool targets_linux(std::string_view library_key) {
    std::size_t start = 0;
    for (;;) {
        auto end = library_key.find('.', start);
        auto part = library_key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "linux" || part == "linuxbsd") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

namespace {

// Components as a path's parts are compared: repeated and trailing slashes,
// and "." after the first part, do not count.
std::vector<std::string> path_components(const std::filesystem::path& p) {
    std::vector<std::string> out;
    const std::string& s = p.native();
    if (s.starts_with('/')) out.push_back("/");
    std::size_t start = 0;
    while (start <= s.size()) {
        auto end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        std::string part = s.substr(start, end - start);
        if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
        start = end + 1;
    }
    return out;
}

}  // namespace

bool paths_differ(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a) != path_components(b);
}

bool walk_entry_allowed(const std::filesystem::directory_entry& entry) {
    std::string name = file_name_of(entry);
    return !name.starts_with('.') && name != "node_modules";
}

bool same_file_after_resolving(const std::filesystem::directory_entry& entry, const std::filesystem::path& path) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(entry.path(), ec);
    return !ec && resolved == path;
}

bool copy_name_allowed(std::string_view name) { return name.find(".test.") == std::string_view::npos; }

std::optional<std::pair<std::string, Json>> read_name_value_pair(const Json& value) {
    const Json* name = value.find("name");
    if (!name || !name->is_string()) return std::nullopt;
    const Json* v = value.find("value");
    return std::pair{*name->as_string(), v ? *v : Json()};
}

void new_probe_entry(std::vector<ProbeEntry>& entries, std::string name, std::optional<std::string> text) {
    entries.push_back(ProbeEntry{std::move(name), std::move(text), false});
}

std::optional<SettingsBlockEntry> read_settings_block_entry(const Json& value) {
    const Json* section = value.find("section");
    const Json* key = value.find("key");
    if (!section || !section->is_string() || !key || !key->is_string()) return std::nullopt;
    const Json* before = value.find("before");
    return SettingsBlockEntry{*section->as_string(), *key->as_string(),
                              before && before->is_string() ? std::optional(*before->as_string()) : std::nullopt};
}

bool settings_entry_changes(bool mode, const std::map<std::string, std::string, std::less<>>& current,
                            const SettingsBlockEntry& entry, const std::optional<std::string>& value) {
    if (!mode) return true;
    auto found = current.find(entry.section + "." + entry.key);
    if (found == current.end()) return value.has_value();
    if (!value) return true;
    return found->second != *value;
}

bool outside_listed_folders(const std::vector<std::string>& folders, std::string_view path) {
    for (const auto& folder : folders)
        if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') return false;
    return true;
}

bool name_changed(const std::vector<std::pair<std::string, std::string>>& listed,
                  const std::map<std::string, std::string, std::less<>>& values, std::string_view name) {
    auto held = values.find(name);
    for (const auto& [listed_name, listed_value] : listed)
        if (listed_name == name && held != values.end() && held->second == listed_value) return false;
    return true;
}

std::optional<std::pair<std::string, std::optional<std::uint64_t>>> read_name_size_pair(const Json& value) {
    const Json* name = value.find("name");
    if (!name || !name->is_string()) return std::nullopt;
    const Json* size = value.find("size");
    return std::pair{*name->as_string(), size ? size->as_u64() : std::nullopt};
}

std::string_view first_path_segment(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

bool has_idiom(const std::set<std::string, std::less<>>& names, std::string_view name) {
    return names.contains("idiom." + std::string(name));
}

bool asset_index_entry_matches(std::string_view wanted_id, std::string_view wanted_sha256, const Json& entry) {
    const Json* id = entry.find("id");
    if (id && id->is_string() && *id->as_string() == wanted_id) return true;
    const Json* sha = entry.find("sha256");
    return sha && sha->is_string() && *sha->as_string() == wanted_sha256;
}

std::string parent_folder(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, slash));
}

bool mentions_as_word(const NamedWord& item, const NamedWord& other, std::string_view text) {
    if (item.name == other.name || item.word.empty()) return false;
    for (auto at = text.find(item.word); at != std::string_view::npos; at = text.find(item.word, at + 1)) {
        bool before = at > 0 && ascii_word_char(text[at - 1]);
        auto end = at + item.word.size();
        bool after = end < text.size() && ascii_word_char(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

std::optional<std::pair<std::uint64_t, Json>> unity_hub_entry(const Json& entry) {
    const Json* path = entry.find("path");
    if (!path || !path->is_string()) return std::nullopt;
    const std::filesystem::path folder(*path->as_string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / "ProjectSettings" / "ProjectVersion.txt", ec) ||
        !std::filesystem::is_directory(folder / "Assets", ec))
        return std::nullopt;
    const Json* title = entry.find("title");
    const Json* version = entry.find("version");
    const Json* modified = entry.find("lastModified");
    Json project;
    project["name"] = title && title->is_string() ? *title->as_string()
                                                  : utf8_lossy(folder.filename().native());
    project["path"] = *path->as_string();
    project["version"] = version && version->is_string() ? *version->as_string() : std::string();
    return std::pair{modified ? modified->as_u64().value_or(0) : 0, std::move(project)};
}

bool mentions_no_listed_folder(const std::vector<std::string>& folders, std::string_view text) {
    for (const auto& folder : folders)
        if (text.find("res://" + folder + "/") != std::string_view::npos) return false;
    return true;
}

std::optional<std::string> json_file_stem(const std::filesystem::directory_entry& entry) {
    std::string name = file_name_of(entry);
    if (!name.ends_with(".json")) return std::nullopt;
    return name.substr(0, name.size() - 5);
}

bool launch_step_dropped(const std::set<std::string, std::less<>>& step_ids, const LaunchStep& step) {
    static constexpr std::array<std::string_view, 9> kAreas{"ads",        "game",       "steam",
                                                            "export",     "website",    "ad_cuts",
                                                            "playtests",  "video_studio", "social_posts"};
    bool known_area = false;
    for (auto area : kAreas) known_area = known_area || (step.area && *step.area == area);
    if (!known_area) return false;
    if (!step.evidence && !step.second_evidence) return false;
    if (!step.flag && !step.third) return true;
    if (!step.id || step_ids.empty()) return false;
    return step_ids.contains(*step.id);
}

std::optional<ListingEntry> listing_entry(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    auto size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
    if (ec) return std::nullopt;
    auto modified = entry.last_write_time(ec);
    if (ec) return std::nullopt;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::file_clock::to_sys(modified).time_since_epoch())
                  .count();
    return ListingEntry{utf8_lossy(entry.path().native()), file_name_of(entry), size, static_cast<std::int64_t>(ms)};
}

std::optional<std::pair<std::filesystem::file_time_type, std::string>> modified_and_name(
    const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    auto modified = entry.last_write_time(ec);
    if (ec) return std::nullopt;
    return std::pair{modified, file_name_of(entry)};
}

bool name_unclaimed(const std::vector<ClaimRecord>& claims, std::string_view name) {
    for (const auto& claim : claims)
        if (claim.names.contains(name)) return false;
    return true;
}

std::optional<std::string> json_text_only(const Json& value) {
    if (const auto* s = value.as_string()) return *s;
    return std::nullopt;
}

std::optional<std::string> utf8_text_only(std::string_view bytes) {
    std::string decoded = utf8_lossy(bytes);
    if (decoded != bytes) return std::nullopt;
    return decoded;
}

std::optional<std::pair<std::string, std::string>> trimmed_pair(std::string_view a, std::string_view b) {
    auto ta = trim_whitespace(a), tb = trim_whitespace(b);
    if (ta.empty() || tb.empty()) return std::nullopt;
    return std::pair{std::string(ta), std::string(tb)};
}

std::optional<std::pair<std::string, Json>> object_entries_only(const Json& object, std::string_view key) {
    const Json* value = object.find(key);
    if (!value || !value->is_object()) return std::nullopt;
    return std::pair{std::string(key), *value};
}

bool name_matches_loosely(std::string_view wanted_key, std::string_view name) {
    std::string reduced;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') reduced += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) reduced += c;
    }
    return reduced == wanted_key;
}

std::uint64_t count_or_one(const Json& object) {
    const Json* count = object.find("count");
    return count ? count->as_u64().value_or(1) : 1;
}

Json named_before_after_map(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& map) {
    Json out = Json::Object{};
    for (const auto& [name, change] : map) {
        Json entry;
        entry["before"] = change.first;
        entry["after"] = change.second;
        out[name] = std::move(entry);
    }
    return out;
}

std::optional<StoredLocation> storage_location_in_use(const std::vector<StoredLocation>& locations) {
    for (const auto& location : locations) {
        bool kind = location.key == "assetLibrary" || location.key == "videoStudioWork" ||
                    location.key == "steamPageWork";
        if (kind && location.path.starts_with('/')) return location;
    }
    return std::nullopt;
}

std::optional<std::string> editor_settings_file_name(const std::filesystem::directory_entry& entry) {
    const std::string raw = entry.path().filename().native();
    if (!utf8_text_only(raw) || raw.size() <= 15 || !raw.starts_with("editor_settings-") || !raw.ends_with(".tres"))
        return std::nullopt;
    return raw;
}

void keep_switch_on_pending(std::vector<Json>& entries) {
    std::erase_if(entries, [](const Json& entry) {
        const Json* pending = entry.is_object() ? entry.find("switchOnPending") : nullptr;
        return !(pending && pending->as_bool() == true);
    });
}

}  // namespace zembrook::codec
