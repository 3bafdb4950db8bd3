#pragma once
// The environment of Godot and .NET children, prepared on their command
// before it starts: one .NET root first on PATH with the host's variables
// and the SDK's first-run, telemetry and build-server behaviour off, NuGet
// packages in the program's data folder; and a private editor profile for
// headless editor runs of projects the program made or keeps.
//
// The choice of a .NET root for an engine and project stands on the .NET
// SDK subsystem's services (the engine's GodotSharp version, the program's
// own SDK, its versions, the project's SDK choice), which are hooks here:
// until that subsystem registers them, none answers, so the choice comes
// from a runtime beside the engine (or beside the pinned engine, for a .NET
// engine elsewhere) when the pinned SDK description names its version.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "process/child_command.hpp"

namespace zembrook::process {

// PATH: the root, then the base's entries in order, without empty entries
// and without folders that hold another `dotnet` program, except the
// system folders (/usr/bin, /bin, /usr/sbin, /sbin, /usr/local/bin,
// /usr/local/sbin): a machine with a system .NET keeps its tools, and the
// root still comes first. The root alone when an entry cannot be joined.
std::string build_dotnet_path(const std::string& dotnet_root, const std::optional<std::string>& base_path);

// Sets the switches, PATH, the root variables and, when `data_folder` is
// given, NUGET_PACKAGES=<data>/dotnet/nuget-packages. Removes nothing.
void apply_dotnet_environment(ChildCommand& command, const std::string& dotnet_root,
                              const std::optional<std::filesystem::path>& data_folder);

// The .NET SDK subsystem's answers the root choice stands on; an empty hook
// answers nothing.
struct DotnetSdkServices {
    // The .NET major version the engine's "GodotSharp" folder targets.
    std::function<std::optional<int>(const std::filesystem::path& engine)> godot_sharp_major_version;
    // The program's own SDK root, when installed and complete.
    std::function<std::optional<std::filesystem::path>()> managed_sdk_root;
    // The SDK and runtime versions installed under a root.
    std::function<std::vector<std::string>(const std::filesystem::path& root)> root_versions;
    // The project's SDK choice: project root, whether the engine's major
    // version is known, that version, the managed root's versions.
    std::function<std::optional<std::filesystem::path>(const std::optional<std::filesystem::path>& project,
                                                       bool major_known, int major,
                                                       const std::optional<std::vector<std::string>>& versions)>
        choose_project_sdk;
    // The runtime version the pinned SDK description names.
    std::function<std::optional<std::string>()> pinned_runtime_version;
    // The executable of the first engine the pinned-engine cache holds.
    std::function<std::optional<std::filesystem::path>()> first_cached_pinned_godot;
};

// The process-wide services: registered once at start-up (the first
// registration wins); until then only the pinned-engine cache answers.
const DotnetSdkServices& dotnet_sdk_services();
void register_dotnet_sdk_services(DotnetSdkServices services);

// "<engine folder>/dotnet" when it holds the runtime `version`: the file
// "dotnet", "host/fxr/<version>/libhostfxr.so" regular files (links
// followed) and "shared/Microsoft.NETCore.App/<version>" a folder.
std::optional<std::filesystem::path> find_dotnet_beside_engine(const std::filesystem::path& engine,
                                                               std::string_view version);

// The .NET root for an engine and (when given) a project, the first that
// answers: the project's SDK choice when the engine's GodotSharp version is
// known; the program's own SDK; a runtime beside the engine; for a .NET
// engine (a "GodotSharp" folder beside it), a runtime beside the first
// cached pinned engine. Nothing when none does; nothing here fails.
std::optional<std::filesystem::path> resolve_dotnet_root_for_godot(const std::filesystem::path& engine,
                                                                   const std::optional<std::filesystem::path>& project,
                                                                   const DotnetSdkServices& services);

// The root for the command's program without a project, applied when one
// is found; otherwise the command stays as it is.
void apply_dotnet_for_godot(ChildCommand& command, const DotnetSdkServices& services,
                            const std::optional<std::filesystem::path>& data_folder);

// For a command about to run in a project: unless the command already sets
// ZEMBROOK_DOTNET_ROOT, the root for its program and the project is applied
// when one is found.
void apply_project_dotnet_environment(ChildCommand& command, const std::filesystem::path& project,
                                      const DotnetSdkServices& services,
                                      const std::optional<std::filesystem::path>& data_folder);

// For a command prepared earlier and about to run for a project: only when
// it sets ZEMBROOK_DOTNET_ROOT, the root is chosen again for its program and
// the project and applied when one is found (the earlier variables stay
// otherwise).
void refresh_dotnet_environment(ChildCommand& command, const std::optional<std::filesystem::path>& project,
                                const DotnetSdkServices& services,
                                const std::optional<std::filesystem::path>& data_folder);

// Whether the arguments make a headless editor run ("--headless" with "-e"
// or "--editor").
bool is_headless_editor_run(const ChildCommand& command);

// For a headless editor run of a project inside `app_data_folder` or made
// elsewhere: HOME and the XDG folders below "<data>/editor-host/home", made
// (0700) when missing, so the run never touches the person's own editor
// settings. Other runs are left as they are.
// Error: "hosted_editor_profile_unmade:<VARIABLE>:<system error>".
Status apply_editor_host_environment(ChildCommand& command, const std::filesystem::path& project,
                                     const std::optional<std::filesystem::path>& app_data_folder,
                                     bool made_elsewhere);

// ZEMBROOK_STAGE_ASSETS_ROOT: "<resources>/stage-assets" when it is a
// folder; otherwise the command is left as it is.
void apply_stage_assets_root_env(ChildCommand& command, const std::filesystem::path& resources_folder);

// Removes the engine's editor file-system cache ("filesystem_cache*" files
// directly in ".godot/editor", at most 4096 entries looked at) through the
// held project folder, without following links, so the next engine start
// rescans files the program changed. Failures leave things as they were.
void clear_editor_filesystem_cache(int project_fd);

}  // namespace zembrook::process
