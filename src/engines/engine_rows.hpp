#pragma once
// What the program remembers about Godot engines, as rows of the settings
// table: the engines the creator located ("godot_engines_located", a JSON
// array of paths), the ones they asked to forget ("godot_engines_hidden")
// and the engine chosen per project folder ("godot_engine_choices", a JSON
// object from folder key to engine path, keys in byte order). A row that is
// missing or not of its shape reads as empty and is replaced by the next
// write. Each update reads, changes and writes its rows under one
// process-wide lock and in one transaction, so two updates never lose each
// other's change and a failure part-way leaves the rows as they were.
//
// Also the two process-wide slots that look-ups outside a command need: the
// local database file and the app's resources folder, each filled once at
// start-up (the first value stays).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/godot_engine_entry.hpp"
#include "engines/godot_version.hpp"
#include "state/sqlite.hpp"

namespace zembrook::engines {

// The canonical path (links, "." and ".." resolved) when it resolves, else
// the path as given; as lossy UTF-8. Paths with equal keys are one engine
// or one project.
std::string godot_engine_key(const std::filesystem::path& path);

// The lossy UTF-8 text a path is stored as.
std::string engine_path_text(const std::filesystem::path& path);

// Errors: "godot_engines_unreadable:<database error>".
Result<std::vector<std::string>> read_engine_path_list(sql::Connection& db, std::string_view key);
Result<std::map<std::string, std::string>> read_godot_engine_choices(sql::Connection& db);
// Errors: "godot_engines_unwritable:<error>".
Status write_engine_path_list(sql::Connection& db, std::string_view key, const std::vector<std::string>& paths);
// The number of rows changed, or the database's error.
Result<std::int64_t> write_setting_value(sql::Connection& db, std::string_view key, std::string_view value);

// The chosen engine's stored path text for a project folder, unchecked.
std::optional<std::string> find_godot_engine_choice(sql::Connection& db, const std::filesystem::path& folder);

// `executable` is what a version read ran: added to the located list when
// its key is new there, and dropped from the hidden list.
Status remember_located_engine(sql::Connection& db, const std::filesystem::path& executable);
// `path` as the creator gave it: dropped from the located list, added to the
// hidden list when its key is not there yet. Project choices stay.
Status forget_engine_path(sql::Connection& db, std::string_view path);
// Stores (after reading the engine's version: its errors pass through and
// nothing is written) or, with no engine, clears the choice of a project
// folder (already canonical). Answers the chosen engine's entry (source
// "located"). Choosing does not add the engine to the located list.
Result<std::optional<codec::GodotEngineEntry>> set_godot_engine_choice(sql::Connection& db,
                                                                       const std::filesystem::path& folder,
                                                                       std::optional<std::string_view> engine);

// The slots. A later call changes nothing.
void record_local_database_path(const std::filesystem::path& path);
void record_resources_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> recorded_local_database_path();
std::optional<std::filesystem::path> read_resources_folder();

// Look-ups that open the recorded database themselves; none, or empty, on
// any failure.
std::optional<std::string> lookup_godot_engine_choice(const std::filesystem::path& folder);
std::optional<GodotVersion> read_project_godot_version(const std::filesystem::path& folder);
// Distinct engine paths chosen for any project, sorted.
std::vector<std::string> chosen_godot_engine_paths();
// Located, then chosen, then discovered (hidden ones skipped) engine paths,
// each key once; no version is read.
std::vector<std::string> known_godot_engine_paths();

// The Godot version a project is made with: its chosen engine's, or the
// program's built-in 4.7.2 when there is no choice or the engine cannot be
// asked (`detected` false). Never fails; blocks for the version read.
struct ProjectGodotVersion {
    std::string series;   // "4.7"
    std::string version;  // "4.7.2", "4.4-beta1"
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    bool detected = false;
};
ProjectGodotVersion resolve_project_godot_version(const std::filesystem::path& folder);

// The version text of the engine the program ships with.
inline constexpr std::string_view kBuiltInGodotVersion = "4.7.2.stable.official.ed1daf0bf";

}  // namespace zembrook::engines
