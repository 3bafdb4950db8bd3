#pragma once
// The small records of a coordinator's end and of a turn's failed steps: why
// a coordinator process ended (when it is worth a record at all), the exit
// record the turn driver keeps, and the properties of the product event
// "desktop.director_step_failed".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/json.hpp"

namespace zembrook::director {

struct ProcessEnd {
    enum class Kind : std::uint8_t { exited, signalled, unknown };
    Kind kind = Kind::unknown;
    std::int64_t number = 0;  // the exit code or the signal number
};

struct ExitReasonContext {
    bool app_exiting = false;    // the program itself is ending
    bool already_reported = false;
    bool quiet_end = false;      // the session asked for a quiet end
    ProcessEnd end;
    std::optional<std::string> last_error;  // the last error text the process wrote
};

// None while exiting, once reported, for a quiet end, or for exit 0 and the
// status of a process ended on request (0x40010004); else the last error
// text, "exit_<code>", "signal_<number>" or "status_unknown".
std::optional<std::string> coordinator_exit_reason(const ExitReasonContext& context);

// {"exitCode","operationId","phase","reason"}: the code only for an exit, the
// operation id null when absent or empty.
codec::Json coordinator_exit_record(std::string_view reason, const ProcessEnd& end, std::string_view phase,
                                    std::optional<std::string_view> operation_id);

struct FailedStep {
    std::string tool;
    std::uint64_t count = 0;
    std::optional<std::string> code, reason, argument, file_kind;
};

// The properties of "desktop.director_step_failed" for one failed step.
codec::Json step_failure_payload(const FailedStep& step);

}  // namespace zembrook::director
