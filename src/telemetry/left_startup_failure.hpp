#pragma once
// A start-up failure a run left behind ("startup-diagnostic-v1.json" in the
// data folder, written by the crash recorder), as product telemetry reads it
// back: reported once by a later run, then marked so it is never reported
// again, and removed by the run that recorded it when that run got past it.
//
// A process id alone does not name a process: a later run may be given the
// id of the one that failed. The writer keeps the process's start token
// beside the id ("processStart"), and the decisions here compare both, so a
// failure is neither lost to nor deleted by a stranger with the same id.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

inline constexpr std::string_view kLeftFailureComponent = "zembrook-desktop";
// The record is a few kilobytes at most; a larger file is not read.
inline constexpr std::size_t kLeftFailureFileLimit = 256 * 1024;

struct LeftStartupFailure {
    std::string recorded_at;
    std::string component;
    std::string error;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> app_version;
    bool reported = false;  // absent: false; null is refused
};
// The last three may be left off the array form.
[[maybe_unused]] constexpr auto describe(const LeftStartupFailure*) {
    using R = LeftStartupFailure;
    using namespace codec::declare;
    return codec::record<LeftStartupFailure>("LeftStartupFailure",
        required<&R::recorded_at>("recordedAt"),
        required<&R::component>("component"),
        required<&R::error>("error"),
        defaulted<&R::pid>("pid"),
        defaulted<&R::app_version>("appVersion"),
        defaulted<&R::reported>("reported"));
}

// What a file holds: the record, and the writer's start token when it kept one.
struct LeftFailureFile {
    LeftStartupFailure record;
    std::optional<std::string> process_start;
};

// The file's record; none when it is missing, unreadable or does not read.
std::optional<LeftFailureFile> read_left_startup_failure(const std::filesystem::path& file);

// Whether the record is a failure to report now: the desktop's own
// component (exactly), not yet reported, and left by another process: a
// process id that differs from ours, or the same id with another start. A
// record without an id, or with our id and no start token, cannot be told
// apart from ours and is not reported.
bool is_left_failure_to_report(const LeftFailureFile& file, std::uint32_t own_pid, std::string_view own_start);

// After the report: when the file still holds the failure recorded at
// `recorded_at`, sets `reported` to true and writes the whole object back,
// indented by two spaces, every other key kept. Nothing is written when
// the file holds another failure. Errors: "left_failure_unreadable:<reason>",
// "left_failure_write_failed:<reason>".
Status mark_left_failure_reported(const std::filesystem::path& file, std::string_view recorded_at);

// Removes the file when it is this very process's failure (the same id and
// the same start token); another process's record stays to be reported.
// Returns whether it removed it.
bool forget_own_left_failure(const std::filesystem::path& file, std::uint32_t own_pid, std::string_view own_start);

}  // namespace zembrook
