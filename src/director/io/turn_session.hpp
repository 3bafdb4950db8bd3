#pragma once
// What a running turn's envelopes do to it: streamed reply text kept per
// message and stored in the chat at most every 250 ms, the director's
// questions as one system message per question set, the agent's thread, stall
// telemetry, own-AI usage, launch facts; and the process-wide lineage of
// tool calls. Tool events go to the handler the session is given (the tool
// steps are handled elsewhere). Every chat write goes through the turn's
// guarded writes, so none lands after a cancel.
//
// Launch facts and the ask hook are least forms today: a fact is checked
// against the chat and dropped (nothing records launch facts yet), and the
// ask hook is whatever the owner installs (none by default).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "director/io/session_writes.hpp"
#include "director/io/turn_operation.hpp"
#include "director/process/coordinator_child.hpp"
#include "director/protocol/response_reader.hpp"
#include "state/sqlite.hpp"

namespace zembrook::director {

struct StreamedMessage {
    std::string text;
    std::optional<std::string> stored_id;
    bool dirty = false;
};

struct CoordinatorSession;
using ToolEventHandler = std::function<void(CoordinatorSession&, const ToolEvent&)>;

struct CoordinatorSession {
    SessionChatStore* store = nullptr;   // every chat write
    sql::Connection* db = nullptr;       // settings rows (own-AI usage)
    std::string chat_id;
    TurnOperationHandle turn;
    std::optional<std::filesystem::path> telemetry_db;  // none: no stall event
    std::string own_ai;
    std::filesystem::path project_root;
    std::vector<StreamedMessage> streamed;
    bool first_text_seen = false;
    std::optional<std::chrono::steady_clock::time_point> first_text_at;
    std::map<std::string, std::optional<std::string>> asks;
    std::uint64_t change_counter = 0;
    std::optional<std::chrono::steady_clock::time_point> last_persist;
    ToolEventHandler tool_handler;
    std::function<void()> ask_hook;
};

void append_streamed_text(CoordinatorSession& session, std::string_view text, std::uint64_t m);
// Stores every changed message; "local_director_assistant_text_oversize"
// after the others are stored when one is longer than 200000 bytes.
Status persist_streamed_messages(CoordinatorSession& session, std::chrono::steady_clock::time_point now);
void store_director_ask(CoordinatorSession& session, const AskEvent& ask);
void save_thread_id_early(CoordinatorSession& session, std::string_view thread_id);
void note_turn_stall(CoordinatorSession& session, std::uint64_t after_ms, const codec::Json& silence);
void apply_usage_limits(CoordinatorSession& session, const LimitsEvent& limits);
void forward_launch_fact(CoordinatorSession& session, std::string_view fact, std::string_view value);

// One event to its handler by kind.
void apply_turn_event(CoordinatorSession& session, const CoordinatorTurnEvent& event);

// The stall event's properties.
codec::Json stall_properties(const CoordinatorSession& session, std::uint64_t after_ms, const codec::Json& silence);

// Applies what the standard-output reader still delivers after the
// coordinator ended, for at most the child's limit, then joins the reader.
// Errors: "local_director_pipe_drain_failed:timed out", the reader's own,
// "local_director_pipe_reader_unfinished".
Status handle_coordinator_envelope(const SharedCoordinatorChild& child, CoordinatorResponseReader& reader,
                                   CoordinatorSession* session);

// Reads one delivered item as the response reader's line.
std::optional<CoordinatorTurnEvent> read_stdout_item(CoordinatorResponseReader& reader, const StdoutItem& item);

// Which call ran inside which, and each sub-agent call's role, per
// operation; at most 8192 calls an operation (a known call is still updated).
void record_tool_call_parent(std::string_view operation_id, std::string_view call_id,
                             std::optional<std::string> parent, std::optional<std::string> role);
struct ToolCallLineage {
    std::map<std::string, std::optional<std::string>> parents;
    std::map<std::string, std::string> roles;
};
std::optional<ToolCallLineage> tool_call_lineage(std::string_view operation_id);

}  // namespace zembrook::director
