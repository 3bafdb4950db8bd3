#pragma once
// Turning a Godot "uid://" text into the "res://" path of the file that
// declares it, without a running editor, by searching the project's files.
//
// Least form: Godot's own UID cache (".godot/uid_cache.bin") is not read
// yet, so every answer comes from the search: "<file>.uid" files holding
// the text, and the header line of ".tscn" and ".tres" files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

// Entries the search looks at before it gives up.
inline constexpr std::size_t kUidSearchEntries = 50'000;

// "uid://" followed by Godot's UID characters (ASCII lower-case letters and
// digits), at most 16 of them.
bool is_godot_uid_text(std::string_view text);

// The "res://" path the project at `project_folder` declares for `uid`;
// none for a malformed text or when no file declares it. Hidden folders
// are never searched; links to folders are entered once each.
std::optional<std::string> resolve_uid_path(std::string_view project_folder, std::string_view uid);

}  // namespace zembrook
