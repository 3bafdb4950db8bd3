#pragma once
// Small predicates and converters that project, export, engine and asset tools
// use while walking folders, name lists and JSON lists. Each is a pure rule of
// its own (which names are skipped, how a glob matches, when two paths count
// as the same); a few look at the file system, as their names say.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json.hpp"

namespace zembrook::codec {

// ---- release export and the web play page --------------------------------------

struct ExportWalkEntry {
    std::string path;  // relative to the game root, "/"-separated
    bool is_folder = false;
};
// A folder is left out of the export when its own name begins with "." or
// when it holds a known ".gdignore" or "project.godot". Files never are.
bool skip_export_folder(const ExportWalkEntry& entry, const std::set<std::string, std::less<>>& known_files);
// Over lower-cased characters: "*" any run (also "." and "/"), "?" one
// character other than ".".
bool export_glob_match(std::string_view pattern, std::string_view name);
// False when a prefix at least two bytes shorter than the name begins it
// (lower-cased); true otherwise.
bool outside_listed_prefixes(const std::vector<std::string>& prefixes, std::string_view name);
inline constexpr std::uint64_t kSmallFileLimit = 32ull * 1024 * 1024;
// The whole file when it is at most 32 MiB; none otherwise or when unreadable.
std::optional<std::string> read_small_file(const std::filesystem::path& folder, std::string_view name);

// ---- project compatibility checks ---------------------------------------------

bool counts_as_csharp_source(const std::vector<std::string>& excluded_prefixes, std::string_view path);
bool is_version_name(std::string_view name);
bool targets_linux(std::string_view library_key);
bool paths_differ(const std::filesystem::path& a, const std::filesystem::path& b);
bool walk_entry_allowed(const std::filesystem::directory_entry& entry);
bool same_file_after_resolving(const std::filesystem::directory_entry& entry, const std::filesystem::path& path);

// ---- engine probe ---------------------------------------------------------------

bool copy_name_allowed(std::string_view name);
std::optional<std::pair<std::string, Json>> read_name_value_pair(const Json& value);
struct ProbeEntry {
    std::string name;
    std::optional<std::string> text;
    bool handled = false;
};
void new_probe_entry(std::vector<ProbeEntry>& entries, std::string name, std::optional<std::string> text);

// ---- editor settings blocks and project additions -------------------------------

struct SettingsBlockEntry {
    std::string section;
    std::string key;
    std::optional<std::string> before;
};
std::optional<SettingsBlockEntry> read_settings_block_entry(const Json& value);
// Whether applying the entry changes the current values ("section.key" → value).
bool settings_entry_changes(bool mode, const std::map<std::string, std::string, std::less<>>& current,
                            const SettingsBlockEntry& entry, const std::optional<std::string>& value);
bool outside_listed_folders(const std::vector<std::string>& folders, std::string_view path);

// ---- headless, background and staged runs ---------------------------------------

bool name_changed(const std::vector<std::pair<std::string, std::string>>& listed,
                  const std::map<std::string, std::string, std::less<>>& values, std::string_view name);
std::optional<std::pair<std::string, std::optional<std::uint64_t>>> read_name_size_pair(const Json& value);
std::string_view first_path_segment(std::string_view path);

// ---- other users ---------------------------------------------------------------------

bool has_idiom(const std::set<std::string, std::less<>>& names, std::string_view name);
bool asset_index_entry_matches(std::string_view wanted_id, std::string_view wanted_sha256, const Json& entry);
std::string parent_folder(std::string_view path);
struct NamedWord {
    std::string name;
    std::string word;
};
bool mentions_as_word(const NamedWord& item, const NamedWord& other, std::string_view text);
// A Unity Hub project entry naming a Unity project folder: (last modified,
// {"name","path","version"}).
std::optional<std::pair<std::uint64_t, Json>> unity_hub_entry(const Json& entry);
bool mentions_no_listed_folder(const std::vector<std::string>& folders, std::string_view text);
std::optional<std::string> json_file_stem(const std::filesystem::directory_entry& entry);
struct LaunchStep {
    std::optional<std::string> area;
    std::optional<std::string> id;
    std::optional<std::string> evidence;
    std::optional<std::string> second_evidence;
    bool flag = false;
    std::optional<std::string> third;
};
bool launch_step_dropped(const std::set<std::string, std::less<>>& step_ids, const LaunchStep& step);
struct ListingEntry {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
};
std::optional<ListingEntry> listing_entry(const std::filesystem::directory_entry& entry);
std::optional<std::pair<std::filesystem::file_time_type, std::string>> modified_and_name(
    const std::filesystem::directory_entry& entry);
struct ClaimRecord {
    std::set<std::string, std::less<>> names;
};
bool name_unclaimed(const std::vector<ClaimRecord>& claims, std::string_view name);
std::optional<std::string> json_text_only(const Json& value);
std::optional<std::string> utf8_text_only(std::string_view bytes);
std::optional<std::pair<std::string, std::string>> trimmed_pair(std::string_view a, std::string_view b);
std::optional<std::pair<std::string, Json>> object_entries_only(const Json& object, std::string_view key);
bool name_matches_loosely(std::string_view wanted_key, std::string_view name);
std::uint64_t count_or_one(const Json& object);
Json named_before_after_map(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& map);
struct StoredLocation {
    std::string key;
    std::string path;
};
std::optional<StoredLocation> storage_location_in_use(const std::vector<StoredLocation>& locations);
std::optional<std::string> editor_settings_file_name(const std::filesystem::directory_entry& entry);
// Plug-in entries waiting to be switched on: keeps, in order and in place,
// the objects whose `switchOnPending` is the literal true.
void keep_switch_on_pending(std::vector<Json>& entries);

}  // namespace zembrook::codec
