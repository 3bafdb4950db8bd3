#pragma once
// The finding for a game converted from Godot 3 whose conversion left
// work undone: errors Godot 4 still reports, files the converter did not
// fully convert, a check that stopped short.

#include <optional>

#include "compat/findings.hpp"
#include "engines/godot3_conversion_record.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {

// The record of ".zembrook/converted-from-godot3.json" with its exact
// schema; none when missing, unreadable, malformed or of another schema.
std::optional<Godot3ConversionRecord> read_godot3_conversion_record(const ProjectRootHandle& root);

// Appends at most one advisory finding (category "engine").
void check_godot3_conversion(const ProjectRootHandle& root, Findings& findings);

}  // namespace zembrook::compat
