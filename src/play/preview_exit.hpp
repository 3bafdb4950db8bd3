#pragma once
// The game's last-run log (".zembrook/last-run.log" in the project, where a
// run's standard output and error go) as the process side handles it: made
// fresh for each run, its tail and the reason the game wrote in its last
// run-end line read back, and the facts of a preview that exited before it
// was ready (how it ended, the project's tag, a short error signature from
// the log). Sending the report built from those facts is the play
// runtime's, not built yet.
//
// The log is in the person's project, so it is opened without following a
// link at ".zembrook" or at the file: a planted link never sends a run's
// output, or a read, elsewhere.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::play {

inline constexpr std::string_view kLastRunLogPath = ".zembrook/last-run.log";
inline constexpr std::size_t kLastRunTailBytes = 16384;
inline constexpr std::size_t kExitSignatureLogBytes = 65536;

// Creates ".zembrook" when missing and creates or truncates the log; two
// handles of the one open file (standard output, standard error). The
// system's error text otherwise.
Result<std::pair<UniqueFd, UniqueFd>> open_last_run_log(const std::filesystem::path& project_root);

// The log's last 16 KiB, invalid UTF-8 replaced; nothing when it cannot be
// read.
std::optional<std::string> read_last_run_log_tail(const std::filesystem::path& project_root);

// The "reason=" of the last "zembrook-run-end " line of the tail, when the
// log was written at or after `run_start`; nothing otherwise (also when
// that line has no reason).
std::optional<std::string> read_run_end_reason(const std::filesystem::path& project_root,
                                               std::chrono::system_clock::time_point run_start);

// Every character but ASCII letters, digits, "-", "." and "_" as "_", then
// runs of "_" collapsed and none at either end.
std::string sanitize_tag_text(std::string_view text);

// The first line holding "CrashHandlerException".
std::optional<std::string> find_crash_handler_line(const std::vector<std::string>& lines);

enum class PreviewExitKind { clean, exit_code, signal, unknown };

struct PreviewExitFacts {
    PreviewExitKind kind = PreviewExitKind::unknown;
    int number = 0;  // the exit code or the signal
    bool waited_for_ready = false;
    std::uint64_t waited_milliseconds = 0;
    std::optional<std::string> project_tag;      // "world_proj_" and up to 12 characters of the project's id
    std::optional<std::string> error_signature;  // at most 128 characters
    friend bool operator==(const PreviewExitFacts&, const PreviewExitFacts&) = default;
};

// How a raw wait status ended: stopped (all seven low bits) is unknown.
std::pair<PreviewExitKind, int> preview_exit_kind(int wait_status);

// The signature of a log's text (its last 64 KiB, already decoded), the
// project root redacted as "res://".
std::optional<std::string> preview_error_signature(std::string_view log, const std::filesystem::path& project_root);

PreviewExitFacts build_preview_exit_report(int wait_status, bool waited_for_ready, std::uint64_t waited_milliseconds,
                                           const std::filesystem::path& project_root);

}  // namespace zembrook::play
