#pragma once
// Small pieces the stage, its runs and the installed-resource checks are
// built from: the name a project's stage mirror is moved aside under, the
// stage's compare-and-remove of its own project settings, the error texts
// of codes and inventories, the silent inventory observer, the sorting of
// a headless run's findings, the rooms add-on's managed entries, and the
// rows of three reports (the headless run's import findings, the parts a
// play start did not stage, the launch plan's steps).
//
// The play link of background runs (a run's token, whether its game came
// back, forgetting it) is the bridge's: `BridgeState::issue_run_token`,
// `run_game_connected` and `end_run`.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "path_policy/fs_identity.hpp"
#include "runtime/resource_tree.hpp"

namespace zembrook {

// "<base>/<project dir name>.old-<new uuid v4>" (format_project_dir_name);
// a new name on every call.
std::string retired_mirror_path(std::string_view base_folder, const FilesystemIdentity& project);

// A game's parsed project settings: (section, key) to value text.
using ProjectSettingsMap = std::map<std::pair<std::string, std::string>, std::string>;

// Removes the entry only while it holds exactly `written` (byte for byte).
bool remove_setting_if_unchanged(ProjectSettingsMap& settings, std::string_view section, std::string_view key,
                                 std::string_view written);

// "<code>:<error>" and "<label>_inventory_failed:<error>".
std::string code_error(std::string_view code, std::string_view error);
std::string inventory_error(std::string_view label, std::string_view error);

// The observer of a walk nobody follows.
std::function<void(std::string_view, std::string_view)> silent_inventory_observer();

struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// A file of the headless import check that is older than it should be.
struct StaleImportFinding {
    std::string res_path;
    FileTime modified;
    std::optional<FileTime> imported;  // none: never imported
    std::string reason;  // "never imported", "the file changed since its import",
                         // "its .import settings changed since its import"
    friend bool operator==(const StaleImportFinding&, const StaleImportFinding&) = default;
};

struct ScannedProjectFile {
    std::string res_path;
    std::string key;  // the import check's key (its lower-case extension)
    FileTime modified;
};

// In the files' order, "never imported" for every file whose key is in
// `never_imported_keys`.
std::vector<StaleImportFinding> never_imported_findings(const std::vector<ScannedProjectFile>& files,
                                                        const std::set<std::string>& never_imported_keys);

struct ScriptCheckFinding {
    std::string message;
    friend bool operator==(const ScriptCheckFinding&, const ScriptCheckFinding&) = default;
};

// The findings whose message does not mention "referenced non-existent
// resource", in order.
std::vector<ScriptCheckFinding> findings_without_missing_references(const std::vector<ScriptCheckFinding>& findings);

// For each path inside "addons/zembrook_rooms/", its first component there.
std::vector<std::string> rooms_addon_entries(const std::vector<std::string>& paths);

// Report rows. Each is a record, so its keys are written (`codec::write`) in
// the order the report gives them; a free-form `codec::Json` object would
// print them sorted.

// {"path", "why"}: at most `limit` findings, in order.
struct ImportFindingRow {
    std::string path;
    std::string why;
    bool operator==(const ImportFindingRow&) const = default;
};
ZEMBROOK_RECORD(ImportFindingRow, codec::required<&R::path>("path"), codec::required<&R::why>("why"));
ZEMBROOK_RECORD_IN_SOURCE(ImportFindingRow);
std::vector<ImportFindingRow> import_finding_rows(const std::vector<StaleImportFinding>& findings, std::size_t limit);

// Over the four pairs a play start reports ("directorCodeApply" as
// "director_code", "playView", "playShell", "playAgent"): {"part",
// "reason"} for each decision whose "staged" is the JSON value false;
// "reason" is the decision's own value, null when it has none.
struct UnstagedPartRow {
    std::string part;
    codec::Json reason;
    bool operator==(const UnstagedPartRow&) const = default;
};
ZEMBROOK_RECORD(UnstagedPartRow, codec::required<&R::part>("part"), codec::required<&R::reason>("reason"));
ZEMBROOK_RECORD_IN_SOURCE(UnstagedPartRow);
std::vector<UnstagedPartRow> unstaged_part_rows(const codec::Json& decisions);

struct LaunchPlanStep {
    std::optional<std::string> id;
    std::string title;
    std::optional<std::string> when;
    bool done = false;
    std::optional<std::string> owner;
};

// {"id", "title", "when", "done", "by"} for each step `keep` keeps; "by" is
// "valve" only for the owner text exactly "valve".
struct PlanStepRow {
    std::optional<std::string> id;
    std::string title;
    std::optional<std::string> when;
    bool done = false;
    std::string by;
    bool operator==(const PlanStepRow&) const = default;
};
ZEMBROOK_RECORD(PlanStepRow, codec::optional_null<&R::id>("id"), codec::required<&R::title>("title"),
                codec::optional_null<&R::when>("when"), codec::required<&R::done>("done"),
                codec::required<&R::by>("by"));
ZEMBROOK_RECORD_IN_SOURCE(PlanStepRow);
std::vector<PlanStepRow> plan_step_rows(const std::vector<LaunchPlanStep>& steps,
                                        const std::function<bool(const LaunchPlanStep&)>& keep);

}  // namespace zembrook
