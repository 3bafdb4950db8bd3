#pragma once
// Removal of local file paths from lines of tool output that a release
// export shows or records (codesign, the engine): paths become
// "[redacted-path]", Godot "res://" and "user://" paths stay. Coarse on
// purpose: when it cannot tell where a path ends, it removes the rest. A
// policy over the one path scanner (base/path_scan.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

std::string scrub_export_line(std::string_view line);

// A tool's output as one line: each line scrubbed as above, the lines
// joined with " | ".
std::string join_lines_with_bars(std::string_view text);

// Where a path that starts at `start` ends, judged by the character that
// stands just before it (a quote or separator ends it at its next copy, an
// opening bracket at its closer, anything else at the end of the text).
std::size_t find_path_end_delimiter(std::string_view text, std::size_t start, std::optional<char32_t> before);

}  // namespace zembrook
