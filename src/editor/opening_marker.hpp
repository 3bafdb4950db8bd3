#pragma once
// The project whose hosted editor is being opened, if any: the editor host
// names it when an opening begins and clears it when the opening is over,
// and whoever must not write the project's settings meanwhile (the engine
// saves project.godot on opening) waits for it. Every change wakes the
// waiters. Nothing opens a hosted editor in this build yet, so today the
// marker is only ever set by tests.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace zembrook::editor {

void mark_editor_opening(const std::filesystem::path& project);
void clear_editor_opening();

// Waits while the marker names `project` (compared as paths), `limit` has
// not passed and `cancelled` answers false, looking again at every change
// and at least every `poll`. Returns how long it waited.
std::chrono::milliseconds wait_while_editor_opening(const std::filesystem::path& project,
                                                    std::chrono::milliseconds limit,
                                                    const std::function<bool()>& cancelled,
                                                    std::chrono::milliseconds poll = std::chrono::milliseconds(100));

}  // namespace zembrook::editor
