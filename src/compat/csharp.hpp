#pragma once
// Whether a game is a C# game (something it loads names a .cs script) or
// only carries C# leftovers nothing uses; Zembrook's own add-ons and
// generated files never count.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/findings.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {

// Appends at most one finding (category "dotnet"). Scenes, resources,
// scripts and the settings files are read whole, each up to the read limit;
// one that cannot be read is passed over.
void check_csharp(const ProjectRootHandle& root, const LinkedFileIndex& linked, const GodotConfig& config,
                  const ProjectFileIndex& index, Findings& findings);

CompatibilityFinding csharp_game_finding(std::string_view reason);

// The first five joined with ", ", then "<those> and <n> more".
std::string summarize_paths(const std::vector<std::string>& paths);

// The "res://…" references to .cs scripts in a text, in order.
std::vector<std::string> csharp_script_references(std::string_view text);

std::optional<std::string> first_unmanaged_reference(const std::vector<std::string>& references);

}  // namespace zembrook::compat
