#pragma once
// Whether the Godot that runs a game on this Linux x86-64 system will load
// one of its GDExtensions: the engine version range it declares, a Linux
// x86-64 library inside the project, and the libraries that one needs.
// Today this holds the per-extension pieces; the add-on list and the
// naming of extensions join them when the inspection of a whole folder is
// built.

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

}  // namespace zembrook::compat
