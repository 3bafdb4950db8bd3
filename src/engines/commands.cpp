// The engines area's commands, one line each, by group.

#include "engines/commands.hpp"

#include "engines/engine_commands.hpp"

namespace zembrook {
namespace {

using namespace ipc;

constexpr CommandEntry kCommands[] = {
    // Godot engines: the list, located and forgotten engines, a project's engine.
    async_command<&engines::godot_engines>("godot_engines"),
    async_command<&engines::locate_godot_engine>("locate_godot_engine", "path"),
    async_command<&engines::forget_godot_engine>("forget_godot_engine", "path"),
    async_command<&engines::project_godot_engine>("project_godot_engine", "folderPath"),
    async_command<&engines::set_project_godot_engine>("set_project_godot_engine", "folderPath", "enginePath"),
};

}  // namespace

std::span<const ipc::CommandEntry> engines_commands() { return kCommands; }

}  // namespace zembrook
