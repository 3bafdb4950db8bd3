#pragma once
// The environment of Godot and .NET children, prepared on their command
// before it starts: one .NET root first on PATH with the host's variables
// and the SDK's first-run, telemetry and build-server behaviour off, NuGet
// packages in the program's data folder; and a private editor profile for
// headless editor runs of projects the program made or keeps.
//
// Least form: choosing the .NET root for an engine (the managed SDK, the
// SDK beside the engine) is not built yet; callers that hold a root apply it.

#include <filesystem>
#include <optional>
#include <string>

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
