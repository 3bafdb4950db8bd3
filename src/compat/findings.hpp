#pragma once
// What a check of a game folder found: one record shape for every check,
// the severities that decide a folder's verdict, and the index of the
// folder's files that several checks share.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.hpp"

namespace zembrook::compat {

// Ordered: a higher value weighs more in the verdict.
enum class FindingSeverity : std::uint8_t { supported = 0, advisory = 1, inspect_only = 2, blocking = 3 };
ZEMBROOK_ENUM(FindingSeverity, {FindingSeverity::supported, "supported"}, {FindingSeverity::advisory, "advisory"},
              {FindingSeverity::inspect_only, "inspect_only"}, {FindingSeverity::blocking, "blocking"});

struct CompatibilityFinding {
    std::string id;  // stable; other parts of the program match on it
    std::string category;
    std::string title;
    std::string detail;
    std::string rowSafeDetail;           // names no files; left out of JSON when empty
    std::vector<std::string> skipLines;  // what Godot will skip; never written
    FindingSeverity severity = FindingSeverity::supported;
    bool operator==(const CompatibilityFinding&) const = default;
};
ZEMBROOK_RECORD(CompatibilityFinding, required<&R::id>("id"), required<&R::category>("category"),
                required<&R::severity>("severity"), required<&R::title>("title"), required<&R::detail>("detail"),
                omit_empty<&R::rowSafeDetail>("rowSafeDetail"));
ZEMBROOK_RECORD_IN_SOURCE(CompatibilityFinding);

using Findings = std::vector<CompatibilityFinding>;

CompatibilityFinding supported_finding(std::string_view id, std::string_view category, std::string_view title,
                                       std::string_view detail);
CompatibilityFinding advisory_finding(std::string_view id, std::string_view category, std::string_view title,
                                      std::string_view detail);
CompatibilityFinding inspect_only_finding(std::string_view id, std::string_view category, std::string_view title,
                                          std::string_view detail);
CompatibilityFinding blocking_finding(std::string_view id, std::string_view category, std::string_view title,
                                      std::string_view detail);

// The project's files and folders by project-relative path ("/"-separated,
// no "res://"), in byte order. The checks read only the paths.
using ProjectFileIndex = std::set<std::string, std::less<>>;

// Project-relative path -> absolute path, for files reached through links
// that are read by their absolute path.
using LinkedFileIndex = std::map<std::string, std::string, std::less<>>;

// Whole-file reads of the checks stop above this.
inline constexpr std::uint64_t kCompatReadLimit = 64ull * 1024 * 1024;

}  // namespace zembrook::compat
