#pragma once
// The project settings applier as the program carries it: its script is
// written for each change into a fresh temporary file
// ("<tmp>/zembrook-apply-project-settings-<uuid>.gd", made exclusively, mode
// 0600, synced before use, removed when its handle goes), the listing of
// the setting names a project.godot text sets, and the checks of an input
// action change before the engine is asked.
// Running it is `apply_project_settings` (project_settings_run.hpp);
// `input_action_request` builds the request an input action change hands it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::engines {

class ProjectSettingsApplierFile {
public:
    explicit ProjectSettingsApplierFile(std::filesystem::path path) : path_(std::move(path)) {}
    ProjectSettingsApplierFile(ProjectSettingsApplierFile&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    ProjectSettingsApplierFile& operator=(ProjectSettingsApplierFile&&) = delete;
    ProjectSettingsApplierFile(const ProjectSettingsApplierFile&) = delete;
    ~ProjectSettingsApplierFile();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Errors: "project_settings_applier_create_failed:<os>",
// "project_settings_applier_write_failed:<os>" (the half-written file is
// removed).
Result<ProjectSettingsApplierFile> create_project_settings_applier();
// The same in a given folder (tests).
Result<ProjectSettingsApplierFile> create_project_settings_applier_in(const std::filesystem::path& folder);

// "<section>/<key>" (or "<key>" before any section) for each line that sets
// something, in file order; continuation and comment lines are skipped.
std::vector<std::string> list_project_setting_names(std::string_view project_godot);

// {"inputAction": {"name", and "events", "deadzone", "remove" as given}}
// from the tool's arguments, refused when the name is missing or blank
// ("bad_request: Pass name, such as "jump".") or when "input/<name>" is one
// of the program's own settings ("owned_by_zembrook: <keys> is|are
// Zembrook's own, so nothing was changed.").
Result<codec::Json> input_action_request(const codec::Json& arguments, const std::vector<std::string>& owned_settings);

}  // namespace zembrook::engines
