#pragma once
// Why a coordinator ended badly: its error output's last failure line,
// checked, or else a word for what was wrong with the output, and the crash
// analysis and report of a coordinator that said nothing orderly. Also the
// two time limits the driver derives from a turn's deadline.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "director/process/coordinator_child.hpp"
#include "director/turn/director_failure.hpp"

namespace zembrook::director {

struct CoordinatorEnd {
    std::uint64_t response_length = 0;  // what the output reader kept, 0 for none
    std::string captured;               // the drained standard error
    int wait_status = 0;
};

// The captured bytes for one log line: UTF-8 with replacement, then
// backslash escapes for quotes, backslash, \n \r \t and \u{..} for the other
// unprintable characters.
std::string escape_for_line(std::string_view bytes);

// "local_director_unavailable:<word>:<n> bytes[ (truncated)]:<escaped first 4096 bytes>".
std::string describe_coordinator_output(std::string_view word, std::string_view captured);

// Logs the detail line and answers the failure of that word.
DirectorFailure make_unavailable_failure(std::string_view word, std::string_view captured);

// "unexpected_<name>" of the last script error among the last 64 lines
// (a bracketed code preferred to the name), or none.
std::optional<std::string> script_error_code(std::string_view text);

// The one failure of a coordinator that ended without a result. Writes its
// log lines to standard error; never fails.
DirectorFailure classify_coordinator_end(const CoordinatorEnd& end, const std::filesystem::path& report_path);

// "director_turn_early_exit:status=<platform status>:<detail>".
std::string early_exit_text(const CoordinatorEnd& end);

CrashAnalysis analyse_coordinator_output(std::string_view captured);

// Sends "desktop.coordinator_failed" at most once per coordinator (never
// while the program exits, never after a failure line, never for exit 0 or
// 0x40010004). Without an end record the child's own exit and stored
// analysis are used, and nothing is sent while it runs.
void report_coordinator_failure(const SharedCoordinatorChild& child, const std::optional<CoordinatorEnd>& end,
                                std::string_view phase, std::string_view operation_id,
                                const std::filesystem::path& database_path);

// The event's properties, or none when no report is due (the flags given).
std::optional<codec::Json> coordinator_failure_properties(const CrashAnalysis& analysis, int wait_status,
                                                          std::string_view phase, std::string_view operation_id);

using SteadyTime = std::chrono::steady_clock::time_point;
// Until the deadline in whole ms, at least 10000.
std::uint64_t deadline_ms_left(SteadyTime deadline, const CoordinatorLimits& limits = {});
// The later of the deadline and now + 10 s, plus 30 s.
SteadyTime coordinator_hard_deadline(SteadyTime deadline, const CoordinatorLimits& limits = {});

}  // namespace zembrook::director
