#pragma once
// The compatibility report of one folder: what the folder is (empty, a new
// Zembrook project, a Godot project made elsewhere, a Godot 2 or 3 project,
// not a game), one verdict from the findings' severities, and the Godot
// projects a few folders below it. The inspection only reads: it walks and
// reads the folder afresh on each call and writes nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"
#include "compat/findings.hpp"
#include "path_policy/fs_identity.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/stop_check.hpp"

namespace zembrook::engines {
struct SelectedFolder;
}

namespace zembrook::compat {

inline constexpr std::string_view kCompatScanSchema = "zembrook.localProjectCompatibilityScan.v2";
inline constexpr std::string_view kCompatScanSurface = "local_native_linux_x86_64";
inline constexpr std::string_view kPinnedGodotVersion = "4.7.2.stable.official.ed1daf0bf";
inline constexpr std::string_view kPinnedEngineSeries = "4.7";

// A Godot project found below the searched folder.
struct ProjectWithin {
    std::string folderPath;    // full path, bytes that are not UTF-8 replaced
    std::string relativePath;  // below the searched folder, "/"-joined
    std::optional<std::string> name;  // project.godot's config/name
    bool operator==(const ProjectWithin&) const = default;
};
ZEMBROOK_RECORD(ProjectWithin, required<&R::folderPath>("folderPath"), required<&R::relativePath>("relativePath"),
                optional_null<&R::name>("name"));
ZEMBROOK_RECORD_IN_SOURCE(ProjectWithin);

// The report of one folder, as the page receives it (keys in this order).
struct CompatibilityScan {
    std::string schemaVersion{kCompatScanSchema};
    std::string surface{kCompatScanSurface};
    std::string pinnedGodotVersion{kPinnedGodotVersion};
    std::string pinnedEngineSeries{kPinnedEngineSeries};
    std::string overall = "supported";  // "supported", "inspect_only", "blocked"
    std::string capability = "native";  // "stage", "native", "inspect", "blocked"
    bool emptyProject = false;
    bool godotProject = false;
    bool stageManaged = false;
    std::string cardState = "not-ours";  // "ready", "not-ours", "not-a-game", "wont-open"
    std::optional<std::string> worldKind;  // "2d" or "3d"
    bool zembrookAdded = false;
    std::optional<std::string> declaredEngineSeries;
    std::string engineRelation;  // "", "older" or "newer"
    bool godot3Project = false;
    std::string engineSeries;
    std::string engineVersion;
    bool engineKept = false;
    std::optional<std::string> projectIdentity;
    std::vector<CompatibilityFinding> findings;
    std::vector<ProjectWithin> projectsWithin;  // filled by inspect_folder_compatibility only
    std::optional<std::string> resolvedFolder;  // set by the folder scan when the path was not canonical
    bool operator==(const CompatibilityScan&) const = default;
};
ZEMBROOK_RECORD(CompatibilityScan, required<&R::schemaVersion>("schemaVersion"), required<&R::surface>("surface"),
                required<&R::pinnedGodotVersion>("pinnedGodotVersion"),
                required<&R::pinnedEngineSeries>("pinnedEngineSeries"), required<&R::overall>("overall"),
                required<&R::capability>("capability"), required<&R::emptyProject>("emptyProject"),
                required<&R::godotProject>("godotProject"), required<&R::stageManaged>("stageManaged"),
                required<&R::cardState>("cardState"), optional_null<&R::worldKind>("worldKind"),
                required<&R::zembrookAdded>("zembrookAdded"),
                optional_null<&R::declaredEngineSeries>("declaredEngineSeries"),
                required<&R::engineRelation>("engineRelation"), required<&R::godot3Project>("godot3Project"),
                required<&R::engineSeries>("engineSeries"), required<&R::engineVersion>("engineVersion"),
                required<&R::engineKept>("engineKept"), optional_null<&R::projectIdentity>("projectIdentity"),
                required<&R::findings>("findings"), omit_empty<&R::projectsWithin>("projectsWithin"),
                optional_omit<&R::resolvedFolder>("resolvedFolder"));
ZEMBROOK_RECORD_IN_SOURCE(CompatibilityScan);

// The report with the one fact that is not part of it: a stage-capability
// file lies in the folder.
struct CompatibilityInspection {
    CompatibilityScan scan;
    bool appDataPresent = false;
};

// Inspects a bound folder (its path is `root.path`). The stop check runs at
// the start, inside every walk and before the report is assembled; its
// error text ends the inspection. Other errors: the project file layer's
// texts for a failed metadata read of project.godot, a failed walk (the
// identity of the root changed, a limit of the layer passed), a failed read
// of project.godot or of a .gdextension file.
Result<CompatibilityInspection> inspect_project_compatibility(const ProjectRootHandle& root, const StopCheck& stop);

// A folder by path with the identity it must still have.
struct FolderRequest {
    std::string path;
    FilesystemIdentity identity;
};

// Binds the folder against its identity and inspects it without
// cancellation. Errors: "project_root_identity_platform_mismatch", the
// binding's texts, the inspection's.
Result<CompatibilityScan> check_project_compat_at(std::string_view folder_path, const FilesystemIdentity& identity);

// Binds and inspects the folder; when it is not a Godot project, fills
// `projectsWithin` with the projects up to three folders below
// `search_path`. The stop check reaches the inspection and the search.
Result<CompatibilityScan> inspect_folder_compatibility(const FolderRequest& request, std::string_view search_path,
                                                       const StopCheck& stop);

// The folder the user picked, inspected and searched below itself.
Result<CompatibilityScan> check_folder_compatibility(const engines::SelectedFolder& folder,
                                                     std::string_view folder_path, const StopCheck& stop);

}  // namespace zembrook::compat
