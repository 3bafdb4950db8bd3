#include "compat/inspection.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "base/utf8.hpp"
#include "compat/autoloads.hpp"
#include "compat/csharp.hpp"
#include "compat/engine_series.hpp"
#include "compat/gdextension.hpp"
#include "compat/godot3_conversion.hpp"
#include "compat/main_scene.hpp"
#include "compat/project_records.hpp"
#include "compat/project_walks.hpp"
#include "compat/renderer.hpp"
#include "compat/world_kind.hpp"
#include "engines/app_addons.hpp"
#include "engines/engine_rows.hpp"
#include "engines/folder_checks.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/godot_recent_projects.hpp"
#include "path_policy/godot_uid.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/project_entry.hpp"
#include "path_policy/project_identity.hpp"

namespace zembrook::compat {
namespace {

bool is_hidden_component(std::string_view relative) {
    std::size_t slash = relative.rfind('/');
    std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    return name.starts_with('.') && relative != ".zembrook";
}

// Whether anything at all sits at "<folder>/project.godot" below the root.
bool holds_project_godot(const ProjectRootHandle& root, std::string_view folder) {
    return rooted_entry_exists(root, std::string(folder) + "/project.godot");
}

// The folder's files and folders, hidden folders (the root's .zembrook
// excepted) and nested projects left out and never entered.
Result<ProjectFileIndex> list_project_files(const ProjectRootHandle& root, const StopCheck& stop) {
    auto skip = [&root](std::string_view folder) {
        return is_hidden_component(folder) || holds_project_godot(root, folder);
    };
    auto listing = TRY(walk_project_tree(root, stop, skip));
    ProjectFileIndex index;
    for (auto& entry : listing.entries) index.insert(std::move(entry.path));
    return index;
}

// A regular file lies somewhere below the root. Special files are passed
// over; a folder that cannot be opened, and a walk that reaches the large
// tree limits, count as content, so a folder is never taken for empty
// because part of it could not be seen.
Result<bool> has_any_regular_file(const ProjectRootHandle& root, const StopCheck& stop) {
    struct Pending {
        UniqueFd fd;
        std::uint64_t depth = 0;
    };
    std::deque<Pending> folders;
    {
        UniqueFd self(::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
        if (!self) return true;
        folders.push_back({std::move(self), 0});
    }
    std::uint64_t seen = 0;
    while (!folders.empty()) {
        TRY_STATUS(run_stop_check(stop));
        Pending folder = std::move(folders.front());
        folders.pop_front();
        int listing_fd = ::dup(folder.fd.get());
        DIR* dir = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
        if (dir == nullptr) {
            if (listing_fd >= 0) ::close(listing_fd);
            return true;
        }
        DirStream stream(dir);
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++seen > kLargeTreeEntries) return true;
            struct stat st {};
            if (::fstatat(folder.fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) return true;
            if (!S_ISDIR(st.st_mode)) continue;
            if (folder.depth + 1 >= kLargeTreeDepth) return true;
            UniqueFd child(::openat(folder.fd.get(), entry->d_name,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!child) return true;
            folders.push_back({std::move(child), folder.depth + 1});
        }
    }
    return false;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_series(std::string_view series) {
    std::size_t dot = series.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view major_text = series.substr(0, dot);
    if (major_text.starts_with('+')) major_text.remove_prefix(1);
    std::string_view rest = series.substr(dot + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    auto number = [](std::string_view text) -> std::optional<std::uint32_t> {
        if (text.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > UINT32_MAX) return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    };
    auto major = number(major_text);
    auto minor = number(rest.substr(0, digits));
    if (!major || !minor) return std::nullopt;
    return std::make_pair(*major, *minor);
}

std::string engine_relation(std::string_view newest, bool app_made, const ProjectEngineVersion& engine) {
    if (newest == engine.series) return "";
    auto parsed = parse_series(newest);
    if (newest.size() == 3 && app_made && !engine.detected && (newest == "4.7" || newest == "4.6" || !parsed)) {
        return "";
    }
    if (!parsed) return "";
    auto ours = std::make_pair(engine.major, engine.minor);
    if (*parsed < ours) return "older";
    if (*parsed > ours) return "newer";
    return "";
}

bool has_finding(const Findings& findings, std::string_view id) {
    for (const auto& finding : findings) {
        if (finding.id == id) return true;
    }
    return false;
}

// Path components, so "/a//b/" and "/a/b" compare equal.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(std::string(path))) {
        std::string text = part.string();
        if (!text.empty() && text != ".") parts.push_back(std::move(text));
    }
    return parts;
}

std::vector<ProjectWithin> projects_within(std::string_view search_path, const std::vector<std::string>& found) {
    const auto base = components(search_path);
    std::vector<ProjectWithin> out;
    for (const auto& folder : found) {
        auto parts = components(folder);
        if (parts == base) continue;
        std::string relative;
        for (std::size_t i = base.size(); i < parts.size(); ++i) {
            if (!relative.empty()) relative += "/";
            relative += utf8_lossy(parts[i]);
        }
        out.push_back({utf8_lossy(folder), std::move(relative), read_project_display_name(folder)});
    }
    return out;
}

Result<ProjectRootHandle> bind_folder(std::string_view folder_path, const FilesystemIdentity& identity) {
    if (!std::holds_alternative<UnixFileIdentity>(identity)) return fail("project_root_identity_platform_mismatch");
    return open_project_root_checked(folder_path, identity);
}

}  // namespace

Result<CompatibilityInspection> inspect_project_compatibility(const ProjectRootHandle& root, const StopCheck& stop) {
    TRY_STATUS(run_stop_check(stop));
    CompatibilityInspection out;
    CompatibilityScan& scan = out.scan;
    Findings& findings = scan.findings;

    scan.godotProject = TRY(probe_project_godot_file(root));
    ProjectFileIndex index;
    if (scan.godotProject) index = TRY(list_project_files(root, stop));
    bool has_content = scan.godotProject ? !index.empty() : TRY(has_any_regular_file(root, stop));

    bool new_app_project = TRY(classify_project_folder_contents(root, stop)).has_value();
    scan.emptyProject = !has_content || new_app_project;
    if (scan.emptyProject) {
        findings.push_back(
            new_app_project
                ? supported_finding("project.empty", "project", "New project",
                                    "The project is ready for Zembrook to build its first world.")
                : supported_finding("project.empty", "project", "Empty folder",
                                    "The selected folder is empty; Zembrook can create a new project here."));
    }

    const bool marker_listed = index.contains(kUnbuiltMarkerPath);
    if (find_app_data_file(root, stop)) {
        out.appDataPresent = true;
        if (auto identity = read_stage_capabilities_identity(root)) {
            findings.push_back(supported_finding(
                "stage.capability_bound", "stage", "Zembrook Stage capabilities",
                "Stage capability bindings are installed and mounted through the generated capability host."));
            scan.stageManaged = true;
            scan.projectIdentity = read_project_id_unchecked(root);
            if (!scan.projectIdentity) scan.projectIdentity = read_stage_capabilities_identity(root);
        } else if (!new_app_project && !marker_listed) {
            findings.push_back(
                inspect_only_finding("stage.metadata_damaged", "stage", "Zembrook's project files need repair",
                                     "Zembrook's capability bindings are in this project but their manifest is missing."));
        }
    }
    const bool bound_identity = read_stage_capabilities_identity(root).has_value();
    const ProjectEngineVersion engine = engines::resolve_project_godot_version(root.path);
    const bool app_made = new_app_project || scan.stageManaged || is_project_owned_by_app(root);

    if (scan.godotProject) {
        std::string text = TRY(read_rooted_file(root, "project.godot", kCompatReadLimit));
        const GodotConfig config = parse_godot_config_text(utf8_lossy(text));
        const std::string folder = root.path;
        AutoloadServices services{
            [folder](std::string_view uid) { return resolve_uid_path(folder, uid); },
            [folder](std::string_view relative) { return locate_project_entry(folder, relative); }};
        check_engine_series(config, findings, engine);
        if (engine.major != 3) {
            const bool kind_recorded = read_project_world_kind(root) != WorldKind::unset;
            const bool app_wrote =
                (kind_recorded && (new_app_project || (bound_identity && has_stage_capability_bindings(root)) ||
                                   marker_listed)) ||
                (bound_identity && runs_forward_plus(config));
            if (app_wrote) {
                check_app_authored_renderer(config, findings);
            } else {
                check_renderer(config, findings);
            }
            check_renderer_feature_tag(config, findings);
            check_csharp(root, LinkedFileIndex{}, config, index, findings);
        }
        check_autoloads(config, index, services, findings);
        check_main_scene(root, folder, findings, services.resolve_uid);
        check_godot3_conversion(root, findings);
    } else if (read_rooted_file(root, "engine.cfg", kCompatReadLimit)) {
        findings.push_back(blocking_finding(
            "project.godot2", "project", "Godot 2 project",
            "The folder holds engine.cfg, the project file of Godot 1 and 2, and no project.godot. Godot 4 cannot "
            "open or convert it; Godot 3's project converter can."));
    } else if (!scan.emptyProject) {
        findings.push_back(blocking_finding(
            "project.no_project_godot", "project", "Not a Godot project",
            "The folder is not empty and has no valid project.godot; it cannot be adopted as a compatible project."));
    }

    ExtensionContext extensions;
    extensions.app_involved =
        scan.stageManaged || is_project_made_here(root) || new_app_project || bound_identity || marker_listed;
    for (const auto& addon : engines::read_app_addons_record(root)) extensions.app_addons.push_back(addon);
    extensions.engine = {engine.major, engine.minor, engine.patch};
    extensions.bound_identity = bound_identity;
    check_addons(index, extensions.app_involved, extensions.app_addons, findings);
    TRY_STATUS(check_gdextensions(root, LinkedFileIndex{}, index, extensions, findings));

    FindingSeverity worst = FindingSeverity::supported;
    for (const auto& finding : findings) worst = std::max(worst, finding.severity);
    scan.overall = worst == FindingSeverity::blocking       ? "blocked"
                   : worst == FindingSeverity::inspect_only ? "inspect_only"
                                                            : "supported";
    scan.capability = scan.overall == "blocked"        ? "blocked"
                      : scan.overall == "inspect_only" ? "inspect"
                      : (scan.stageManaged || scan.emptyProject) ? "stage"
                                                                  : "native";

    if (scan.godotProject) {
        if (auto text = read_rooted_file(root, "project.godot", kCompatReadLimit)) {
            const GodotConfig config = parse_godot_config_text(utf8_lossy(*text));
            auto newest = newest_engine_series(declared_engine_series(config));
            if (project_config_version(config) == 5 && newest) {
                scan.declaredEngineSeries = *newest;
                scan.engineRelation = engine_relation(*newest, app_made, engine);
            }
        }
    }
    scan.godot3Project = has_finding(findings, "engine.config_version");
    scan.cardState = scan.capability == "stage"                                          ? "ready"
                     : scan.capability == "native" || scan.capability == "inspect"       ? "not-ours"
                     : has_finding(findings, "project.no_project_godot")                 ? "not-a-game"
                                                                                         : "wont-open";
    if (scan.godotProject) {
        if (auto kind = decide_project_world_kind(root, stop)) {
            if (auto text = world_kind_text(*kind)) scan.worldKind = std::string(*text);
        }
    }
    TRY_STATUS(run_stop_check(stop));
    scan.zembrookAdded = has_project_additions(root);
    // File names are bytes; the report is text for the page.
    for (auto& finding : findings) {
        for (std::string* text : {&finding.title, &finding.detail, &finding.rowSafeDetail}) {
            if (!is_valid_utf8(*text)) *text = utf8_lossy(*text);
        }
        for (auto& line : finding.skipLines) {
            if (!is_valid_utf8(line)) line = utf8_lossy(line);
        }
    }
    scan.engineSeries = engine.series;
    scan.engineVersion = engine.version;
    scan.engineKept = engine.detected;
    return out;
}

Result<CompatibilityScan> check_project_compat_at(std::string_view folder_path, const FilesystemIdentity& identity) {
    auto root = TRY(bind_folder(folder_path, identity));
    auto inspected = TRY(inspect_project_compatibility(root, {}));
    return std::move(inspected.scan);
}

Result<CompatibilityScan> inspect_folder_compatibility(const FolderRequest& request, std::string_view search_path,
                                                       const StopCheck& stop) {
    CompatibilityScan scan;
    {
        auto root = TRY(bind_folder(request.path, request.identity));
        scan = TRY(inspect_project_compatibility(root, stop)).scan;
    }
    if (scan.godotProject) return scan;
    auto found = TRY(find_godot_projects_under(search_path, kProjectsWithinDepth, stop));
    scan.projectsWithin = projects_within(search_path, found);
    return scan;
}

Result<CompatibilityScan> check_folder_compatibility(const engines::SelectedFolder& folder,
                                                     std::string_view folder_path, const StopCheck& stop) {
    FolderRequest request{std::string(folder_path), UnixFileIdentity{folder.device, folder.inode}};
    return inspect_folder_compatibility(request, folder_path, stop);
}

}  // namespace zembrook::compat

// The codecs of the records inspection.hpp declares.
namespace zembrook::compat {
ZEMBROOK_RECORD_CODEC(ProjectWithin);
ZEMBROOK_RECORD_CODEC(CompatibilityScan);
}  // namespace zembrook::compat
