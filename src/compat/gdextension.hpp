#pragma once
// Whether the Godot that runs a game on this Linux x86-64 system will load
// one of its GDExtensions: the engine version range it declares, a Linux
// x86-64 library inside the project, and the libraries that one needs.
// Also the add-on findings and how an extension is named. The walk over a
// whole folder's extensions joins them when the folder inspection is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/findings.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {

// What stops Godot from loading one extension.
struct ExtensionProblem {
    std::string reason;   // completes "Godot skips <name>: …"
    std::string rowText;  // empty, or a row form naming no file
    std::string id;
    bool operator==(const ExtensionProblem&) const = default;
};

// The advisory finding (category "gdextension") for a problem of the
// extension described by `gdextension_path`.
CompatibilityFinding gdextension_skip_finding(std::string_view gdextension_path, std::string_view display_name,
                                              const ExtensionProblem& problem);

// The app has a hand in the project, or the path is (below) an add-on the
// app installed.
bool is_under_listed_path(bool app_involved, const std::vector<std::string>& app_addons, std::string_view path);

// [plugin] <key>, trimmed, unquoted and trimmed again; none when empty.
std::optional<std::string> plugin_cfg_value(const GodotConfig& config, std::string_view key);

// A [libraries] key names Linux ("linux" or "linuxbsd" among its tags).
bool names_linux_platform(std::string_view key);
// ... and no other platform or architecture than x86-64.
bool is_linux_loadable_tag_set(std::string_view key);

using EngineNumbers = std::array<std::uint32_t, 3>;  // major, minor, revision

// "4_7_2".
std::string version_token(const EngineNumbers& numbers);

// The extension's compatibility_minimum and compatibility_maximum against
// the engine; the minimum is tested first.
std::optional<ExtensionProblem> check_extension_engine_range(const GodotConfig& gdextension,
                                                             const EngineNumbers& engine);

// A library value of the file at `gdextension_path` as a normalised
// project-relative path; none when empty, a dictionary, absolute, another
// scheme, or climbing out of the project.
std::optional<std::string> resolve_extension_library_path(std::string_view gdextension_path, std::string_view value);

// The source paths of a [dependencies] value: one path, or a dictionary
// {"source": "target", …} read up to its first malformed place.
std::vector<std::string> extension_dependency_sources(std::string_view value);

// The first 20 bytes say: ELF, 64-bit, little-endian, x86-64.
bool is_x86_64_elf_header(std::string_view start);

// What stops Godot from loading the extension, first found first: no
// [libraries] section, the engine range, no Linux x86-64 library inside the
// project, then a library it depends on missing from `index`. None when
// Godot will load it.
std::optional<ExtensionProblem> extension_load_problem(const ProjectRootHandle& root,
                                                       std::string_view gdextension_path,
                                                       const GodotConfig& gdextension, const ProjectFileIndex& index,
                                                       const EngineNumbers& engine);

// One supported finding (category "addon") per add-on folder with a
// plugin.cfg: the app's own, one it installed, native or script-only.
void check_addons(const ProjectFileIndex& index, bool app_involved, const std::vector<std::string>& app_addons,
                  Findings& findings);

// A project file's bytes: by its absolute path when it is reached through
// a link ("project_linked_read_failed:<error>"), else below the root, up to
// the read limit.
Result<std::string> read_indexed_project_file(const LinkedFileIndex& linked, const ProjectRootHandle& root,
                                              std::string_view relative);

// The name of the nearest add-on above the file (with its version when it
// has one), else the file's own path.
std::string extension_display_name(const ProjectRootHandle& root, const LinkedFileIndex& linked,
                                   const ProjectFileIndex& index, std::string_view gdextension_path);

// The app's own builder: the description file the program stages at
// "stage_generated/zembrook_builder.gdextension", byte for byte, beside
// the library it carries, byte for byte. A read failure gives false.
bool is_app_authored_builder(const ProjectRootHandle& root, std::string_view gdextension_path);

// What the extension walk is given besides the index.
struct ExtensionContext {
    bool app_involved = false;
    std::vector<std::string> app_addons;
    EngineNumbers engine{};
    bool bound_identity = false;
};

// One finding per .gdextension of the index (those a .gdignore hides are
// passed over, except the app's builder, which the program lists in
// Godot's extension list itself). An extension file that cannot be read
// ends the walk with the read's error.
Status check_gdextensions(const ProjectRootHandle& root, const LinkedFileIndex& linked, const ProjectFileIndex& index,
                          const ExtensionContext& context, Findings& findings);

}  // namespace zembrook::compat
