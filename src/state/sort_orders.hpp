#pragma once
// The fixed orders of stored and shown lists. Each order is one goes-before
// rule used with a stable sort, so elements the rule does not separate keep
// their input order.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json.hpp"

namespace zembrook {

// Sorts `list` stably with a goes-before rule.
template <class T, class Rule>
void stable_sort_by(std::vector<T>& list, Rule&& before) {
    std::stable_sort(list.begin(), list.end(), std::forward<Rule>(before));
}

// A playtest session's errors and warnings: errors (anything not "warning")
// first, then warnings; within each, larger non-negative integer counts
// first, entries without a usable count after them.
bool playtest_error_before(const codec::Json& a, const codec::Json& b);

// Saved reproductions: a text "finishedAt" first, the larger text first;
// entries without one after them.
bool reproduction_before(const codec::Json& a, const codec::Json& b);

// The control name under a frustration signal's pointer (the playtest
// reader's own rule).
using ControlNamer = std::function<std::string(const codec::Json& signal)>;

std::string frustration_signal_label(const codec::Json& signal, const ControlNamer& describe_hit_control);
// 0 for "dead click…", 1 for "rage clicks…", 2 for every other label.
int rank_frustration_signal(std::string_view label);

// One session's frustration signals: dead clicks, then rage clicks, then the rest.
bool session_frustration_before(const codec::Json& a, const codec::Json& b, const ControlNamer& describe_hit_control);

// A grouped finding of all sessions.
struct BuildFrustration {
    std::string build;
    std::string label;  // a frustration label
};
// The distinct builds in the order they first occur among the findings.
std::vector<std::string> builds_in_first_appearance(const std::vector<BuildFrustration>& findings);
// Findings of one build together, builds in first-appearance order, then by rank.
bool build_frustration_before(const std::vector<std::string>& builds, const BuildFrustration& a,
                              const BuildFrustration& b);

// Saved research reports: the larger "createdAt" text first; missing last.
bool research_report_before(const codec::Json& a, const codec::Json& b);

// The instant an RFC 3339 date-time names (offsets applied): seconds since
// the Unix epoch and nanoseconds, ordered as a pair.
using Instant = std::pair<std::int64_t, std::uint32_t>;
std::optional<Instant> parse_rfc3339_instant(std::string_view text);

// Asset-library entries: the later `addedAt` instant first; equal instants by
// `id` in byte order.
bool asset_library_key_before(std::string_view a_added_at, std::string_view a_id, std::string_view b_added_at,
                              std::string_view b_id);
template <class Entry>
bool asset_library_before(const Entry& a, const Entry& b) {
    return asset_library_key_before(a.added_at, a.id, b.added_at, b.id);
}

// Relative paths written with "/": fewer separators first, then byte order.
bool shallow_path_before(std::string_view a, std::string_view b);
// Paths below a project root: more separators first (children before their
// folders), then reverse byte order.
bool deep_path_before(std::string_view a, std::string_view b);
// Entry names of a project .zip: "/" and "\" both count as separators.
bool zip_path_before(std::string_view a, std::string_view b);
// One folder listing: by the raw bytes of the last path component.
bool dir_entry_name_before(const std::filesystem::path& a, const std::filesystem::path& b);

// The time stamp of a running Blender, kept under the slot's own lock.
struct BlenderSlotStamp {
    mutable std::mutex lock;  // guards seconds and nanoseconds
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
// The earliest stamp first. The two locks are taken one after the other,
// never together.
bool blender_slot_before(const BlenderSlotStamp& a, const BlenderSlotStamp& b);

// Only the ASCII letters and digits of a name, letters in lower case.
std::string normal_form_of_name(std::string_view name);
// Candidates whose normal form equals `wanted` (itself a normal form) first.
bool matching_name_first(std::string_view wanted, std::string_view a, std::string_view b);

}  // namespace zembrook
