#include "director/io/turn_session.hpp"

#include <cstdio>
#include <mutex>
#include <thread>
#include <type_traits>
#include <variant>

#include "director/io/own_ai_usage.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::director {
namespace {

using Clock = std::chrono::steady_clock;

void log_session_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string_view trim_session_text(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::uint64_t wall_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

struct LineageRegistry {
    std::mutex mutex;
    std::map<std::string, ToolCallLineage, std::less<>> operations;
};
LineageRegistry& lineage_registry() {
    static LineageRegistry registry;
    return registry;
}

constexpr std::size_t kMostCallsPerOperation = 8192;

}  // namespace

void append_streamed_text(CoordinatorSession& session, std::string_view text, std::uint64_t m) {
    if (!session.first_text_seen && !trim_session_text(text).empty()) {
        session.first_text_seen = true;
        session.first_text_at = Clock::now();
    }
    StreamedMessage* target;
    if (m >= session.streamed.size()) {
        session.streamed.emplace_back();
        target = &session.streamed.back();
    } else {
        target = &session.streamed[m];
    }
    target->text.append(text);
    target->dirty = true;
}

Status persist_streamed_messages(CoordinatorSession& session, Clock::time_point now) {
    bool oversize = false;
    for (auto& message : session.streamed) {
        if (!message.dirty) continue;
        std::string_view trimmed = trim_session_text(message.text);
        if (trimmed.empty()) continue;
        if (trimmed.size() > kLongestMessageBytes) {
            message.dirty = false;
            oversize = true;
            continue;
        }
        if (!session.store) continue;
        if (!message.stored_id) {
            auto id = append_session_assistant_message(session.turn, *session.store, session.chat_id, trimmed);
            if (!id) continue;
            message.stored_id = std::move(*id);
        } else {
            auto rewritten = rewrite_session_assistant_message(session.turn, *session.store, session.chat_id,
                                                               *message.stored_id, trimmed);
            if (!rewritten) continue;
        }
        message.dirty = false;
        ++session.change_counter;
    }
    session.last_persist = now;
    if (oversize) return fail("local_director_assistant_text_oversize");
    return {};
}

void store_director_ask(CoordinatorSession& session, const AskEvent& ask) {
    codec::Json body = codec::Json::Object{};
    body["requestId"] = codec::Json(ask.request_id);
    body["questions"] = render_ask_questions(ask.questions);
    const std::string text = "ZEMBROOK_ASK:" + body.dump();
    if (!session.store) return;
    auto& known = session.asks[ask.request_id];
    if (known) {
        if (rewrite_session_system_message(session.turn, *session.store, session.chat_id, *known, text))
            ++session.change_counter;
        return;
    }
    auto id = append_session_system_message(session.turn, *session.store, session.chat_id, text);
    if (!id) return;
    known = std::move(*id);
    if (session.ask_hook) session.ask_hook();
    ++session.change_counter;
}

void save_thread_id_early(CoordinatorSession& session, std::string_view thread_id) {
    if (!session.store) return;
    auto saved = save_session_thread_id(session.turn, *session.store, session.chat_id, thread_id);
    if (saved) {
        ++session.change_counter;
        return;
    }
    log_session_line("director_thread_not_saved_early:" + saved.error());
}

codec::Json stall_properties(const CoordinatorSession& session, std::uint64_t after_ms, const codec::Json& silence) {
    // No Blender call is ever running yet, so "working" stays null and the
    // step's time is the evidence's own.
    codec::Json properties = codec::Json::Object{};
    properties["afterMs"] = codec::Json(after_ms);
    properties["silence"] = silence;
    properties["ownAi"] = codec::Json(session.own_ai);
    properties["working"] = codec::Json();
    const codec::Json* age = silence.find("activeItemAgeMs");
    auto age_ms = age ? age->as_u64() : std::nullopt;
    properties["stepElapsedMs"] = age_ms ? codec::Json(*age_ms) : codec::Json();
    return properties;
}

void note_turn_stall(CoordinatorSession& session, std::uint64_t after_ms, const codec::Json& silence) {
    if (!session.telemetry_db) return;
    track_desktop_event(*session.telemetry_db, "desktop.director_turn_stalled",
                        stall_properties(session, after_ms, silence));
}

void apply_usage_limits(CoordinatorSession& session, const LimitsEvent& limits) {
    if (!session.db) {
        log_session_line("director_own_ai_usage_not_saved:local_database_unavailable");
        return;
    }
    std::optional<codec::Json> previous;
    if (limits.ai == "chatgpt" || limits.ai == "claude") {
        if (auto loaded = load_own_ai_usage(*session.db, limits.ai)) previous = std::move(*loaded);
    }
    codec::Json record = merge_own_ai_usage(limits.ai, limits.status, limits.windows, previous, wall_ms());
    if (auto saved = save_own_ai_usage(*session.db, limits.ai, record); !saved) {
        log_session_line("director_own_ai_usage_not_saved:" + saved.error());
        return;
    }
    ++session.change_counter;
}

void forward_launch_fact(CoordinatorSession& session, std::string_view, std::string_view) {
    if (!session.db) return;
    auto found = sql::query_text(*session.db, "SELECT id FROM chats WHERE id=?1", session.chat_id);
    if (!found) {
        log_session_line("director_launch_fact_not_heard:" + found.error());
        return;
    }
    if (!*found) log_session_line("director_launch_fact_not_heard:chat_not_found");
    // Nothing records launch facts yet; the fact ends here.
}

void apply_turn_event(CoordinatorSession& session, const CoordinatorTurnEvent& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DeltaEvent>) append_streamed_text(session, e.text, e.m);
            else if constexpr (std::is_same_v<E, ToolEvent>) {
                record_tool_call_parent(session.turn.operation_id, e.call.call_id, e.call.parent_call_id,
                                        e.call.agent && !e.call.agent->is_command ? e.call.agent->role : std::nullopt);
                if (session.tool_handler) session.tool_handler(session, e);
            } else if constexpr (std::is_same_v<E, AskEvent>) store_director_ask(session, e);
            else if constexpr (std::is_same_v<E, ThreadEvent>) save_thread_id_early(session, e.thread_id);
            else if constexpr (std::is_same_v<E, StallEvent>) note_turn_stall(session, e.after_ms, e.silence);
            else if constexpr (std::is_same_v<E, LimitsEvent>) apply_usage_limits(session, e);
            else if constexpr (std::is_same_v<E, FactEvent>) forward_launch_fact(session, e.fact, e.value);
        },
        event);
}

std::optional<CoordinatorTurnEvent> read_stdout_item(CoordinatorResponseReader& reader, const StdoutItem& item) {
    CoordinatorLine line;
    switch (item.kind) {
        case StdoutItem::Kind::line:
            line.kind = CoordinatorLine::Kind::complete;
            line.bytes = item.bytes;
            break;
        case StdoutItem::Kind::too_long: line.kind = CoordinatorLine::Kind::too_long; break;
        case StdoutItem::Kind::unterminated: line.kind = CoordinatorLine::Kind::unterminated; break;
        case StdoutItem::Kind::error: return std::nullopt;
    }
    return read_coordinator_line(reader, line);
}

Status handle_coordinator_envelope(const SharedCoordinatorChild& child, CoordinatorResponseReader& reader,
                                   CoordinatorSession* session) {
    const auto deadline = Clock::now() + child->limits.final_envelopes_limit;
    while (true) {
        std::shared_ptr<StdoutChannel> channel;
        {
            std::lock_guard lock(child->mutex);
            auto& output = child->state.output;
            if (!output) return {};
            if (output->finished) break;
            channel = output->channel;
        }
        StdoutItem item;
        auto taken = channel->take_until(item, deadline);
        if (taken == StdoutChannel::Take::empty) return fail("local_director_pipe_drain_failed:timed out");
        if (taken == StdoutChannel::Take::closed || item.kind == StdoutItem::Kind::error) {
            std::lock_guard lock(child->mutex);
            if (child->state.output) child->state.output->finished = true;
            if (taken == StdoutChannel::Take::item) return fail(item.bytes);
            break;
        }
        auto event = read_stdout_item(reader, item);
        if (event && session) apply_turn_event(*session, *event);
    }
    while (Clock::now() < deadline) {
        std::optional<NamedThread> thread;
        bool ended = false;
        {
            std::lock_guard lock(child->mutex);
            auto& output = child->state.output;
            if (!output) return {};
            if (!output->thread_finished || output->thread_finished->load()) {
                thread = std::move(output->thread);
                output->channel->drop_receiver();
                output.reset();
                ended = true;
            }
        }
        if (ended) {
            if (thread && thread->joinable()) thread->join();
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fail("local_director_pipe_reader_unfinished");
}

void record_tool_call_parent(std::string_view operation_id, std::string_view call_id,
                             std::optional<std::string> parent, std::optional<std::string> role) {
    auto& registry = lineage_registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.operations.find(operation_id);
    if (it == registry.operations.end()) it = registry.operations.emplace(std::string(operation_id), ToolCallLineage{}).first;
    auto& entry = it->second;
    const std::string call(call_id);
    if (entry.parents.size() >= kMostCallsPerOperation && !entry.parents.contains(call)) return;
    entry.parents[call] = std::move(parent);
    if (role) entry.roles[call] = std::move(*role);
}

std::optional<ToolCallLineage> tool_call_lineage(std::string_view operation_id) {
    auto& registry = lineage_registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.operations.find(operation_id);
    if (it == registry.operations.end()) return std::nullopt;
    return it->second;
}

}  // namespace zembrook::director
