#pragma once
// Folder placeholders and path-word removal for reports about the hosted
// editor (crash summaries quote the engine and support folders).
//
// Pure text rules, compiled into zembrook_base because the shared text
// utilities there call them (see src/base/CMakeLists.txt).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook {

// Each listed folder (found without regard to ASCII case, and only where the
// next character ends a path segment) replaced by its placeholder, in list
// order.
std::string substitute_known_folders(std::string_view text,
                                     const std::vector<std::pair<std::string, std::string>>& substitutions);

// Path-like words (absolute, home-relative, drive, UNC or file-URL paths)
// become "[path]"; quotes, brackets and trailing punctuation around them
// stay. Paths under the placeholders "<engine>/" and "<support>/" are kept.
std::string redact_path_words(std::string_view text);

}  // namespace zembrook
