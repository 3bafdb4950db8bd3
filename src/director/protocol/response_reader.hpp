#pragma once
// The reader of one turn's response: every line the coordinator writes on
// its standard output passes through it, in order. It reads the line as an
// envelope, checks it against the running turn (chat, operation, sequence)
// and the narrow forms of its values, and gives at most one event per line.
// It keeps the turn's result text when it comes and, once finished, gives
// that text or the first error it met.
//
// It does no input or output. Its one side effect: a progress envelope
// replaces the application's kept prompt progress. Between lines it keeps
// only the identities, the last sequence number, the first error and the
// result text, so its memory is bounded by one line (1 MiB).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "director/coordinator_pieces.hpp"
#include "director/protocol/coordinator_envelopes.hpp"

namespace zembrook::director {

inline constexpr std::size_t kCoordinatorLineLimit = 1048576;

// One item of the turn's output as the standard-output line reader cuts it.
struct CoordinatorLine {
    enum class Kind : std::uint8_t {
        complete,      // the bytes of a line without its line feed
        too_long,      // more than the line limit came without a line feed
        unterminated,  // the output ended inside a line
    };
    Kind kind = Kind::complete;
    std::string_view bytes;  // for a complete line
};

enum class ToolCallStatus : std::uint8_t { running, done, failed };

struct CoordinatorToolRunErrors {
    std::uint64_t count = 0;
    std::optional<std::string> first;
    friend bool operator==(const CoordinatorToolRunErrors&, const CoordinatorToolRunErrors&) = default;
};

// A sub-agent or command a tool call started; an empty text is not given.
struct CoordinatorToolAgent {
    bool is_command = false;
    std::optional<std::string> role, task, prompt, live, report, model;
    std::optional<std::uint64_t> steps, ms;
    bool background = false, stopped = false, waiting = false;
    friend bool operator==(const CoordinatorToolAgent&, const CoordinatorToolAgent&) = default;
};

struct CoordinatorUsageShare {
    std::string of;              // "demo" or "plan"
    std::uint16_t tenths = 0;    // tenths of a percent
    friend bool operator==(const CoordinatorUsageShare&, const CoordinatorUsageShare&) = default;
};

// A tool envelope that passed every check.
struct CoordinatorToolCall {
    std::string call_id;
    std::string tool;
    ToolCallStatus status = ToolCallStatus::running;
    std::optional<std::string> code, reason, argument, file_kind, parent_call_id;
    std::optional<std::string> detail, output, diff;  // empty is not given
    std::optional<std::string> discard_code;          // a failed call's only
    std::optional<std::int64_t> exit_code;
    std::optional<CoordinatorToolRunErrors> run_errors;
    std::optional<CoordinatorToolAgent> agent;
    std::optional<CoordinatorUsageShare> usage_share;
    friend bool operator==(const CoordinatorToolCall&, const CoordinatorToolCall&) = default;
};

struct DeltaEvent {
    std::string text;
    std::uint64_t m = 0;
};
struct ToolEvent {
    CoordinatorToolCall call;
};
struct AskEvent {
    std::string request_id;  // an integer id as its decimal text
    std::vector<CoordinatorAskQuestionEnvelope> questions;
};
struct ThreadEvent {
    std::string thread_id;
};
struct StallEvent {
    codec::Json silence;  // the checked evidence value
    std::uint64_t after_ms = 0;
};
struct LimitsEvent {
    std::string ai;
    std::optional<std::string> status;
    std::vector<CoordinatorOwnAiUsageWindow> windows;
};
struct FactEvent {
    std::string fact;
    std::string value;  // trimmed
};

using CoordinatorTurnEvent =
    std::variant<DeltaEvent, ToolEvent, AskEvent, ThreadEvent, StallEvent, LimitsEvent, FactEvent>;

struct CoordinatorResponseReader {
    std::string chat_id;
    std::string operation_id;
    std::optional<std::string> kept_result;  // the result object, compact
    std::optional<std::string> error;        // the first error; never changes
    std::uint64_t last_seq = 0;
};

CoordinatorResponseReader create_coordinator_response_reader(std::string chat_id, std::string operation_id);

// The event of one line, or none. A fault is kept in the reader (the first
// one only) and every later line is dropped.
std::optional<CoordinatorTurnEvent> read_coordinator_line(CoordinatorResponseReader& reader,
                                                          const CoordinatorLine& line);

// The kept result text; else the first error; else
// "local_director_response_incomplete".
Result<std::string> finish_coordinator_response(CoordinatorResponseReader&& reader);

// The questions of an ask as the ask handler hands them on: one object per
// question ("key", "question", "header" and "detail" null when not given,
// "options" with "label" and "description"), keys in byte order.
codec::Json render_ask_questions(const std::vector<CoordinatorAskQuestionEnvelope>& questions);

}  // namespace zembrook::director
