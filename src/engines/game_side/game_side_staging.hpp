#pragma once
// Writes the program's game-side files into a bound project where they
// differ from the built-in texts: the in-game runtime extension (its
// library, its description file and its line in ".godot/extension_list.cfg"),
// the play shell (with "stage_generated/.gdignore") and the play agent with
// its modules.
//
// Least form: these write the files only. Declaring the autoloads, the run
// override for projects the program does not own, the shell's font and the
// removal of older layouts belong to the play runtime's staging, which
// will take these texts from here; today the engine probe is the one
// caller, and its project keeps only its own minimal project.godot.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

inline constexpr std::string_view kBuilderLibraryPath = "stage_generated/zembrook_builder/bin/libzembrook_builder.linux.release.x86_64.so";
inline constexpr std::string_view kBuilderExtensionPath = "stage_generated/zembrook_builder.gdextension";

// The builder's description file as the program stages it (777 bytes),
// and the library it names, byte for byte.
std::string builder_extension_text();
std::string_view builder_library_bytes();

// Errors: "builder_extension_dir_failed:<error>", "builder_extension_stage_failed:<error>",
// "builder_extension_list_dir_failed:<error>", "builder_extension_list_stage_failed:<error>".
Status stage_builder_extension(const ProjectRootHandle& root);
// Errors: "play_shell_stage_failed:<error>".
Status stage_play_shell(const ProjectRootHandle& root);
// Errors: "play_agent_stage_failed:<error>".
Status stage_play_agent_script(const ProjectRootHandle& root);

}  // namespace zembrook::engines
