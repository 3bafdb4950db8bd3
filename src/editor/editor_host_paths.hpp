#pragma once
// Folder placeholders and path-word removal for reports about the hosted
// editor (crash summaries quote the engine and support folders).

#include <optional>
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
// A policy over the one path scanner (base/path_scan.hpp).
std::string redact_path_words(std::string_view text);

// A folder of the user's computer and the placeholder that stands for it in
// reports (for example the engine folder and "<engine>").
using FolderSubstitution = std::pair<std::string, std::string>;

// The gist of a log that may hold a crash report, shortened to at most 200
// characters and scrubbed of folders, paths, addresses and credentials;
// nothing when no text remains.
std::optional<std::string> extract_panic_summary(std::string_view log,
                                                 const std::vector<FolderSubstitution>& substitutions);

}  // namespace zembrook
