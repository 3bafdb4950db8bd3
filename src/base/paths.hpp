#pragma once
// Path keys, display forms and probes shared across the program.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zembrook {

// The sibling path whose name ends in ".partial", where a download or a
// copy is written before it is moved into place.
std::filesystem::path make_partial_path(const std::filesystem::path& path);

// A comparison key for a path ("\" as "/", no "//?/" prefix, no trailing
// "/"); not a path to open.
std::filesystem::path normalize_path_key(const std::filesystem::path& path);

// Whether two paths name the same place: by their canonical forms when both
// resolve, otherwise component by component as given.
bool same_canonical_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The path as text for people, without the Windows verbatim prefixes.
std::string path_to_display_string(const std::filesystem::path& path);

// The first entry of PATH holding a regular file of that name (execute
// permission is not checked); nothing when PATH is unset or none holds it.
std::optional<std::filesystem::path> find_in_path(std::string_view file_name);

// Whether the text begins with a Godot path ("res://" or "user://" followed
// by a character that can start a path), and the scheme's length.
std::pair<bool, std::size_t> match_godot_path_scheme(std::string_view text);

// A "/"-separated relative path with its empty and "." parts dropped and
// each ".." taking back the part before it, joined with "/" again (empty
// when nothing is left); nothing when a ".." would climb above the start.
std::optional<std::string> fold_relative_path(std::string_view path);


}  // namespace zembrook
