#include "runtime/stage_utilities.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/project_dir_name.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook {

std::string retired_mirror_path(std::string_view base_folder, const FilesystemIdentity& project) {
    return fmt::format("{}/{}.old-{}", base_folder, format_project_dir_name(project), new_uuid_v4());
}

bool remove_setting_if_unchanged(ProjectSettingsMap& settings, std::string_view section, std::string_view key,
                                 std::string_view written) {
    auto found = settings.find({std::string(section), std::string(key)});
    if (found == settings.end() || found->second != written) return false;
    settings.erase(found);
    return true;
}

std::string code_error(std::string_view code, std::string_view error) { return fmt::format("{}:{}", code, error); }

std::string inventory_error(std::string_view label, std::string_view error) {
    return fmt::format("{}_inventory_failed:{}", label, error);
}

std::function<void(std::string_view, std::string_view)> silent_inventory_observer() {
    return [](std::string_view, std::string_view) {};
}

std::vector<StaleImportFinding> never_imported_findings(const std::vector<ScannedProjectFile>& files,
                                                        const std::set<std::string>& never_imported_keys) {
    std::vector<StaleImportFinding> out;
    for (const auto& file : files)
        if (never_imported_keys.contains(file.key))
            out.push_back({file.res_path, file.modified, std::nullopt, "never imported"});
    return out;
}

std::vector<ScriptCheckFinding> findings_without_missing_references(const std::vector<ScriptCheckFinding>& findings) {
    std::vector<ScriptCheckFinding> out;
    for (const auto& finding : findings)
        if (finding.message.find("referenced non-existent resource") == std::string::npos) out.push_back(finding);
    return out;
}

std::vector<std::string> rooms_addon_entries(const std::vector<std::string>& paths) {
    constexpr std::string_view kPrefix = "addons/zembrook_rooms";
    std::vector<std::string> out;
    for (const auto& path : paths) {
        // Only what lies inside the add-on's folder: not a sibling whose
        // name merely begins the same, nor the folder itself.
        if (!path.starts_with(kPrefix) || path.size() == kPrefix.size() || path[kPrefix.size()] != '/') continue;
        std::string_view rest = std::string_view(path).substr(kPrefix.size());
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (rest.empty()) continue;
        out.emplace_back(rest.substr(0, rest.find('/')));
    }
    return out;
}

std::vector<ImportFindingRow> import_finding_rows(const std::vector<StaleImportFinding>& findings, std::size_t limit) {
    std::vector<ImportFindingRow> rows;
    for (const auto& finding : findings) {
        if (rows.size() == limit) break;
        rows.push_back({finding.res_path, finding.reason});
    }
    return rows;
}

std::vector<UnstagedPartRow> unstaged_part_rows(const codec::Json& decisions) {
    static constexpr std::pair<std::string_view, std::string_view> kParts[] = {
        {"directorCodeApply", "director_code"}, {"playView", "play_view"}, {"playShell", "play_shell"},
        {"playAgent", "play_agent"}};
    std::vector<UnstagedPartRow> rows;
    for (const auto& [decision_name, part] : kParts) {
        const codec::Json* decision = decisions.find(decision_name);
        if (decision == nullptr) continue;
        const codec::Json* staged = decision->find("staged");
        if (staged == nullptr || staged->as_bool() != std::optional<bool>(false)) continue;
        const codec::Json* reason = decision->find("reason");
        rows.push_back({std::string(part), reason != nullptr ? *reason : codec::Json(nullptr)});
    }
    return rows;
}

std::vector<PlanStepRow> plan_step_rows(const std::vector<LaunchPlanStep>& steps,
                                        const std::function<bool(const LaunchPlanStep&)>& keep) {
    std::vector<PlanStepRow> rows;
    for (const auto& step : steps) {
        if (keep && !keep(step)) continue;
        rows.push_back({step.id, step.title, step.when, step.done, step.owner == "valve" ? "valve" : "developer"});
    }
    return rows;
}

}  // namespace zembrook

// The codecs of the report rows stage_utilities.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(ImportFindingRow);
ZEMBROOK_RECORD_CODEC(UnstagedPartRow);
ZEMBROOK_RECORD_CODEC(PlanStepRow);
}  // namespace zembrook
