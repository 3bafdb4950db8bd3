#include "engines/engine_list.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "engines/discovery.hpp"
#include "engines/engine_rows.hpp"
#include "runtime/pinned_godot.hpp"
#include "state/settings.hpp"

namespace zembrook::engines {
namespace fs = std::filesystem;

codec::GodotEngineEntry make_godot_engine_entry(const fs::path& path, const GodotVersion& version, std::string source,
                                                std::optional<std::string> found_by) {
    codec::GodotEngineEntry entry;
    entry.path = engine_path_text(path);
    entry.version = format_godot_version(version);
    entry.series = godot_version_series(version);
    entry.major = version.major;
    entry.minor = version.minor;
    entry.patch = version.patch;
    entry.status = version.status;
    entry.dotnet = version.dotnet;
    entry.source = std::move(source);
    entry.found_by = std::move(found_by);
    return entry;
}

std::optional<codec::GodotEngineEntry> godot_engine_entry_from_version_text(const std::optional<fs::path>& path,
                                                                            std::string_view version_text) {
    auto version = parse_godot_version(version_text);
    if (!version) return std::nullopt;
    return make_godot_engine_entry(path.value_or(fs::path()), *version, "bundled", std::nullopt);
}

codec::GodotEngineEntry missing_located_engine_entry(std::string path_text) {
    codec::GodotEngineEntry entry;
    entry.path = std::move(path_text);
    entry.source = "located";
    entry.missing = true;
    return entry;
}

codec::GodotEngineEntry pinned_godot_engine_entry(const fs::path& resources_folder) {
    std::optional<fs::path> executable;
    if (auto pinned = resolve_pinned_godot(resources_folder)) {
        executable = (*pinned)->executable_path;
        if (auto read = read_godot_version(*executable))
            return make_godot_engine_entry(read->executable, read->version, "bundled", std::nullopt);
    }
    // The built-in text is a constant that parses.
    return *godot_engine_entry_from_version_text(executable, kBuiltInGodotVersion);
}

void sort_godot_engines_newest_first(std::vector<codec::GodotEngineEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.major, a.minor, a.patch, a.dotnet) > std::tuple(b.major, b.minor, b.patch, b.dotnet);
    });
}

Result<std::vector<codec::GodotEngineEntry>> list_godot_engines(sql::Connection& db,
                                                                const codec::GodotEngineEntry& pinned) {
    std::set<std::string> hidden_keys, seen;
    for (const auto& entry : TRY(read_engine_path_list(db, setting_keys::kGodotEnginesHidden)))
        hidden_keys.insert(godot_engine_key(entry));
    if (!pinned.path.empty()) seen.insert(godot_engine_key(pinned.path));

    std::vector<codec::GodotEngineEntry> located, found;
    for (const auto& text : TRY(read_engine_path_list(db, setting_keys::kGodotEnginesLocated))) {
        if (!seen.insert(godot_engine_key(text)).second) continue;
        if (auto read = read_godot_version(fs::path(text)))
            located.push_back(make_godot_engine_entry(read->executable, read->version, "located", std::nullopt));
        else
            located.push_back(missing_located_engine_entry(text));
    }
    for (const auto& candidate : find_godot_engines()) {
        const std::string key = godot_engine_key(candidate.path);
        if (hidden_keys.contains(key) || !seen.insert(key).second) continue;
        if (auto read = read_godot_version(candidate.path))
            found.push_back(make_godot_engine_entry(read->executable, read->version, "found", candidate.source));
    }
    sort_godot_engines_newest_first(located);
    sort_godot_engines_newest_first(found);

    std::vector<codec::GodotEngineEntry> list;
    list.reserve(1 + located.size() + found.size());
    list.push_back(pinned);
    list.insert(list.end(), located.begin(), located.end());
    list.insert(list.end(), found.begin(), found.end());
    return list;
}

}  // namespace zembrook::engines
