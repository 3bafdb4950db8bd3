#include "director/protocol/response_reader.hpp"

#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "director/protocol/text_rules.hpp"
#include "director/turn/evidence_values.hpp"
#include "local_models/prompt_progress.hpp"

namespace zembrook::director {

namespace {

using codec::Json;

constexpr std::string_view kInvalid = "local_director_response_invalid:";
constexpr std::string_view kEnvelopeInvalid = "local_director_response_envelope_invalid:";
constexpr std::string_view kOversize = "local_director_response_envelope_oversize";
constexpr std::string_view kTrailing = "local_director_response_envelope_trailing";
constexpr std::string_view kVersion = "local_director_response_envelope_version_unsupported";
constexpr std::string_view kSequence = "local_director_response_envelope_sequence_invalid";
constexpr std::string_view kMismatch = "local_director_response_envelope_operation_mismatch";
constexpr std::string_view kIncomplete = "local_director_response_incomplete";

void record_error(CoordinatorResponseReader& reader, std::string text) {
    if (!reader.error) reader.error = std::move(text);
}

bool is_class_key(std::string_view key) {
    if (key.empty() || key.size() > 40) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The class of a reading error, from its text: the key of a missing,
// unknown or repeated field, else how the text begins, else the reader's
// category. Only these narrow words leave the reader, never the text.
std::string error_class(const codec::ReadError& error) {
    const std::string_view text = error.message;
    static constexpr std::pair<std::string_view, std::string_view> kKeyed[] = {
        {"missing field `", "missing_"}, {"unknown field `", "unknown_"}, {"duplicate field `", "duplicate_"}};
    for (const auto& [marker, word] : kKeyed) {
        const auto at = text.find(marker);
        if (at == std::string_view::npos) continue;
        const auto start = at + marker.size();
        const auto end = text.find('`', start);
        if (end == std::string_view::npos) continue;
        const auto key = text.substr(start, end - start);
        if (is_class_key(key)) return std::string(word) + std::string(key);
    }
    static constexpr std::pair<std::string_view, std::string_view> kBeginnings[] = {
        {"invalid type", "invalid_type"},
        {"invalid value", "invalid_value"},
        {"invalid length", "invalid_length"},
        {"unknown variant", "unknown_variant"}};
    for (const auto& [beginning, word] : kBeginnings)
        if (text.starts_with(beginning)) return std::string(word);
    switch (error.category) {
        case codec::ErrorCategory::io: return "io";
        case codec::ErrorCategory::syntax: return "syntax";
        case codec::ErrorCategory::eof: return "eof";
        case codec::ErrorCategory::data: break;
    }
    return "data";
}

// Records an invalid envelope; gives nothing, as every refused line does.
std::nullopt_t envelope_invalid(CoordinatorResponseReader& reader, std::string_view detail) {
    record_error(reader, std::string(kEnvelopeInvalid) + std::string(detail));
    return std::nullopt;
}

// Accepts the header or records why not.
bool accept_header(CoordinatorResponseReader& reader, const CoordinatorEnvelopeHeader& header) {
    const std::uint64_t expected =
        reader.last_seq == std::numeric_limits<std::uint64_t>::max() ? reader.last_seq : reader.last_seq + 1;
    if (header.seq != expected) {
        record_error(reader, std::string(kSequence));
        return false;
    }
    if (header.chat_id != reader.chat_id || header.operation_id != reader.operation_id) {
        record_error(reader, std::string(kMismatch));
        return false;
    }
    reader.last_seq = header.seq;
    return true;
}

bool length_in(std::string_view text, std::size_t min, std::size_t max) {
    return text.size() >= min && text.size() <= max;
}

std::string request_id_text(const CoordinatorAskRequestId& id) {
    if (const auto* text = std::get_if<std::string>(&id.value)) return *text;
    return std::to_string(std::get<std::int64_t>(id.value));
}

bool ask_is_valid(const CoordinatorAskEnvelope& ask, const std::string& request_id) {
    if (ask.questions.empty() || ask.questions.size() > 8) return false;
    if (!is_identity_text(request_id, 160)) return false;
    for (const auto& q : ask.questions) {
        if (!is_key_word(q.key) || !length_in(q.question, 1, 16000)) return false;
        if (q.header && !length_in(*q.header, 1, 200)) return false;
        if (q.detail && !length_in(*q.detail, 1, 24000)) return false;
        if (q.options.size() > 6) return false;
        for (const auto& option : q.options)
            if (!length_in(option.label, 1, 400) || option.description.size() > 1000) return false;
    }
    return true;
}

bool optional_snake(const std::optional<std::string>& text) { return !text || is_snake_word(*text, 128); }
bool optional_clean(const std::optional<std::string>& text, std::size_t max) {
    return !text || is_clean_text(*text, max);
}

// The tool checks in their order; the word of the first that fails.
std::optional<std::string_view> tool_refusal(const CoordinatorToolEnvelope& tool) {
    if (tool.status != "running" && tool.status != "done" && tool.status != "failed") return "status";
    if (!is_snake_word(tool.tool, 160)) return "tool";
    if (!is_identity_text(tool.call_id, 160)) return "call_id";
    if (!optional_snake(tool.code)) return "code";
    if (!optional_clean(tool.detail, 4096)) return "detail";
    if (!optional_snake(tool.reason)) return "reason";
    if (tool.argument && !is_argument_text(*tool.argument)) return "argument";
    if (!optional_snake(tool.file_kind)) return "file_kind";
    if (!optional_snake(tool.discard_unrecorded)) return "discard_unrecorded";
    if (!optional_clean(tool.output, 8192)) return "output";
    if (!optional_clean(tool.diff, 24576)) return "diff";
    if (const auto& errors = tool.run_errors) {
        if (!errors->first) {
            if (errors->count != 0) return "run_errors";
        } else if (errors->count < 1 || errors->first->size() > 2048 || trim_whitespace(*errors->first).empty() ||
                   !is_single_line_text(*errors->first)) {
            return "run_errors";
        }
    }
    if (tool.status == "running" && (tool.run_errors || tool.output || tool.diff || tool.exit_code))
        return "step_while_running";
    if (tool.parent_call_id && !is_identity_text(*tool.parent_call_id, 160)) return "parent_call_id";
    if (const auto& agent = tool.agent) {
        if (agent->kind && *agent->kind != "agent" && *agent->kind != "command") return "agent";
        if (!optional_clean(agent->role, 256) || !optional_clean(agent->model, 256) ||
            !optional_clean(agent->task, 4096) || !optional_clean(agent->live, 4096) ||
            !optional_clean(agent->prompt, 16384) || !optional_clean(agent->report, 65536))
            return "agent";
    }
    if (const auto& share = tool.usage_share) {
        if (tool.status != "done" || !std::isfinite(share->percent) || share->percent < 0 || share->percent > 100 ||
            (share->of != "demo" && share->of != "plan"))
            return "usage_share";
    }
    return std::nullopt;
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

CoordinatorToolCall tool_call(CoordinatorToolEnvelope&& tool) {
    CoordinatorToolCall call;
    call.call_id = std::move(tool.call_id);
    call.tool = std::move(tool.tool);
    call.status = tool.status == "running" ? ToolCallStatus::running
                  : tool.status == "done"  ? ToolCallStatus::done
                                           : ToolCallStatus::failed;
    call.code = std::move(tool.code);
    call.reason = std::move(tool.reason);
    call.argument = std::move(tool.argument);
    call.file_kind = std::move(tool.file_kind);
    call.parent_call_id = std::move(tool.parent_call_id);
    call.detail = non_empty(std::move(tool.detail));
    call.output = non_empty(std::move(tool.output));
    call.diff = non_empty(std::move(tool.diff));
    if (call.status == ToolCallStatus::failed) call.discard_code = non_empty(std::move(tool.discard_unrecorded));
    call.exit_code = tool.exit_code;
    if (tool.run_errors) call.run_errors = CoordinatorToolRunErrors{tool.run_errors->count, tool.run_errors->first};
    if (tool.agent) {
        auto& a = *tool.agent;
        call.agent = CoordinatorToolAgent{
            .is_command = a.kind && *a.kind == "command",
            .role = non_empty(std::move(a.role)),
            .task = non_empty(std::move(a.task)),
            .prompt = non_empty(std::move(a.prompt)),
            .live = non_empty(std::move(a.live)),
            .report = non_empty(std::move(a.report)),
            .model = non_empty(std::move(a.model)),
            .steps = a.steps,
            .ms = a.ms,
            .background = a.background.value_or(false),
            .stopped = a.stopped.value_or(false),
            .waiting = a.waiting.value_or(false),
        };
    }
    if (tool.usage_share) {
        // Halves away from zero (std::round), not to even: 0.25 % is 3 tenths.
        const double tenths = std::round(tool.usage_share->percent * 10.0);
        call.usage_share = CoordinatorUsageShare{
            std::move(tool.usage_share->of), static_cast<std::uint16_t>(std::clamp(tenths, 0.0, 65535.0))};
    }
    return call;
}

bool limits_are_valid(const CoordinatorLimitsEnvelope& limits) {
    if (limits.ai != "chatgpt" && limits.ai != "claude") return false;
    if (limits.status && *limits.status != "allowed" && *limits.status != "warning" && *limits.status != "rejected")
        return false;
    if (limits.windows.empty() || limits.windows.size() > 8) return false;
    for (const auto& w : limits.windows) {
        if (w.minutes && *w.minutes == 0) return false;
        if (w.scope && (trim_whitespace(*w.scope).empty() || char_count(*w.scope) > 64 ||
                        !is_single_line_text(*w.scope)))
            return false;
        if (w.used_percent && (!std::isfinite(*w.used_percent) || *w.used_percent < 0 || *w.used_percent > 1000))
            return false;
        if (w.resets_at && *w.resets_at == 0) return false;
        if (!w.used_percent && !w.resets_at) return false;
    }
    return true;
}

enum class Kind : std::uint8_t { ask, tool, fact, delta, stall, thread, limits, result, progress };

std::optional<Kind> kind_of(std::string_view word) {
    static constexpr std::pair<std::string_view, Kind> kKinds[] = {
        {"ask", Kind::ask},       {"tool", Kind::tool},     {"fact", Kind::fact},
        {"delta", Kind::delta},   {"stall", Kind::stall},   {"thread", Kind::thread},
        {"limits", Kind::limits}, {"result", Kind::result}, {"progress", Kind::progress}};
    for (const auto& [name, kind] : kKinds)
        if (name == word) return kind;
    return std::nullopt;
}

// Reads the line strictly as the record of its kind; a refusal is recorded
// with the kind word and the error's class.
template <class T>
std::optional<T> read_kind(CoordinatorResponseReader& reader, std::string_view line, std::string_view word) {
    auto record = codec::read_detailed<T>(line, kCoordinatorNestingLevels);
    if (!record) return envelope_invalid(reader, std::string(word) + ":" + error_class(record.error()));
    return std::move(*record);
}

std::optional<CoordinatorTurnEvent> read_envelope(CoordinatorResponseReader& reader, std::string_view line,
                                                  Kind kind, std::string_view word) {
    switch (kind) {
        case Kind::delta: {
            auto delta = read_kind<CoordinatorDeltaEnvelope>(reader, line, word);
            if (!delta) return std::nullopt;
            if (!length_in(delta->text, 1, 16384)) return envelope_invalid(reader, "delta:text_length");
            if (!accept_header(reader, *delta)) return std::nullopt;
            return DeltaEvent{std::move(delta->text), delta->m};
        }
        case Kind::thread: {
            auto thread = read_kind<CoordinatorThreadEnvelope>(reader, line, word);
            if (!thread) return std::nullopt;
            if (!is_identity_text(thread->thread_id, 512))
                return envelope_invalid(reader, "thread:thread_id");
            if (!accept_header(reader, *thread)) return std::nullopt;
            return ThreadEvent{std::move(thread->thread_id)};
        }
        case Kind::ask: {
            auto ask = read_kind<CoordinatorAskEnvelope>(reader, line, word);
            if (!ask) return std::nullopt;
            std::string id = request_id_text(ask->request_id);
            if (!ask_is_valid(*ask, id)) return envelope_invalid(reader, "ask:questions");
            if (!accept_header(reader, *ask)) return std::nullopt;
            return AskEvent{std::move(id), std::move(ask->questions)};
        }
        case Kind::tool: {
            auto tool = read_kind<CoordinatorToolEnvelope>(reader, line, word);
            if (!tool) return std::nullopt;
            if (auto refusal = tool_refusal(*tool))
                return envelope_invalid(reader, "tool:" + std::string(*refusal));
            if (!accept_header(reader, *tool)) return std::nullopt;
            return ToolEvent{tool_call(std::move(*tool))};
        }
        case Kind::result: {
            auto result = read_kind<CoordinatorResultEnvelope>(reader, line, word);
            if (!result) return std::nullopt;
            if (!result->result.is_object()) return envelope_invalid(reader, "result:not_object");
            if (!accept_header(reader, *result)) return std::nullopt;
            // A key given twice inside the object kept its later value; the
            // text holds one copy of each key, in byte order.
            reader.kept_result = result->result.dump();
            return std::nullopt;
        }
        case Kind::fact: {
            auto fact = read_kind<CoordinatorFactEnvelope>(reader, line, word);
            if (!fact || !accept_header(reader, *fact)) return std::nullopt;
            if (fact->fact != "window" && fact->fact != "release" && fact->fact != "steamworks") return std::nullopt;
            const std::string_view value = trim_whitespace(fact->value);
            if (!length_in(value, 1, 200)) return std::nullopt;
            return FactEvent{std::move(fact->fact), std::string(value)};
        }
        case Kind::limits: {
            auto limits = read_kind<CoordinatorLimitsEnvelope>(reader, line, word);
            if (!limits || !accept_header(reader, *limits) || !limits_are_valid(*limits)) return std::nullopt;
            return LimitsEvent{std::move(limits->ai), std::move(limits->status), std::move(limits->windows)};
        }
        case Kind::stall: {
            auto stall = read_kind<CoordinatorStallEnvelope>(reader, line, word);
            if (!stall || !accept_header(reader, *stall)) return std::nullopt;
            auto silence = silence_evidence_value(stall->silence);
            if (!silence) return std::nullopt;
            return StallEvent{std::move(*silence), stall->after_ms};
        }
        case Kind::progress: {
            auto progress = read_kind<CoordinatorProgressEnvelope>(reader, line, word);
            if (!progress || !accept_header(reader, *progress)) return std::nullopt;
            local_models::keep_prompt_progress(reader.chat_id, progress->processed, progress->total);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

CoordinatorResponseReader create_coordinator_response_reader(std::string chat_id, std::string operation_id) {
    return CoordinatorResponseReader{std::move(chat_id), std::move(operation_id), std::nullopt, std::nullopt, 0};
}

std::optional<CoordinatorTurnEvent> read_coordinator_line(CoordinatorResponseReader& reader,
                                                          const CoordinatorLine& line) {
    if (reader.error) return std::nullopt;
    switch (line.kind) {
        case CoordinatorLine::Kind::too_long: record_error(reader, std::string(kOversize)); return std::nullopt;
        case CoordinatorLine::Kind::unterminated:
            record_error(reader, std::string(kInvalid) + "unterminated_line");
            return std::nullopt;
        case CoordinatorLine::Kind::complete: break;
    }
    if (line.bytes.size() > kCoordinatorLineLimit) {
        record_error(reader, std::string(kOversize));
        return std::nullopt;
    }
    if (reader.kept_result) {
        record_error(reader, std::string(kTrailing));
        return std::nullopt;
    }
    auto probe = codec::read_detailed<CoordinatorEnvelopeProbe>(line.bytes, kCoordinatorNestingLevels);
    if (!probe) {
        record_error(reader, std::string(kInvalid) + probe.error().text());
        return std::nullopt;
    }
    // Only the integer 1 written without fraction or exponent: 1.0 reads as
    // a float and "1" as a text, and both are refused here.
    if (!probe->v || !probe->v->is_u64() || probe->v->as_u64() != 1u) {
        record_error(reader, std::string(kVersion));
        return std::nullopt;
    }
    const auto kind = probe->t ? kind_of(*probe->t) : std::nullopt;
    if (!kind) return envelope_invalid(reader, "type");
    return read_envelope(reader, line.bytes, *kind, *probe->t);
}

Result<std::string> finish_coordinator_response(CoordinatorResponseReader&& reader) {
    if (reader.error) return fail(std::move(*reader.error));
    if (reader.kept_result) return std::move(*reader.kept_result);
    return fail(std::string(kIncomplete));
}

Json render_ask_questions(const std::vector<CoordinatorAskQuestionEnvelope>& questions) {
    Json::Array out;
    out.reserve(questions.size());
    for (const auto& q : questions) {
        Json::Array options;
        options.reserve(q.options.size());
        for (const auto& option : q.options)
            options.push_back(Json(Json::Object{{"description", Json(option.description)}, {"label", Json(option.label)}}));
        out.push_back(Json(Json::Object{
            {"detail", q.detail ? Json(*q.detail) : Json()},
            {"header", q.header ? Json(*q.header) : Json()},
            {"key", Json(q.key)},
            {"options", Json(std::move(options))},
            {"question", Json(q.question)},
        }));
    }
    return Json(std::move(out));
}

}  // namespace zembrook::director
