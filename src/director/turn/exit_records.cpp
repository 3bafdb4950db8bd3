#include "director/turn/exit_records.hpp"

namespace zembrook::director {

namespace {

// The status of a process that was terminated on request.
constexpr std::int64_t kEndedOnRequest = 0x40010004;

}  // namespace

std::optional<std::string> coordinator_exit_reason(const ExitReasonContext& context) {
    if (context.app_exiting || context.already_reported || context.quiet_end) return std::nullopt;
    const ProcessEnd& end = context.end;
    if (end.kind == ProcessEnd::Kind::exited && (end.number == 0 || end.number == kEndedOnRequest))
        return std::nullopt;
    if (context.last_error && !context.last_error->empty()) return context.last_error;
    switch (end.kind) {
        case ProcessEnd::Kind::exited: return "exit_" + std::to_string(end.number);
        case ProcessEnd::Kind::signalled: return "signal_" + std::to_string(end.number);
        case ProcessEnd::Kind::unknown: break;
    }
    return std::string("status_unknown");
}

codec::Json coordinator_exit_record(std::string_view reason, const ProcessEnd& end, std::string_view phase,
                                    std::optional<std::string_view> operation_id) {
    codec::Json record = codec::Json::Object{};
    record["exitCode"] = end.kind == ProcessEnd::Kind::exited ? codec::Json(end.number) : codec::Json();
    record["operationId"] = operation_id && !operation_id->empty() ? codec::Json(*operation_id) : codec::Json();
    record["phase"] = codec::Json(phase);
    record["reason"] = codec::Json(reason);
    return record;
}

codec::Json step_failure_payload(const FailedStep& step) {
    codec::Json payload = codec::Json::Object{};
    payload["tool"] = codec::Json(step.tool);
    payload["detail"] = codec::Json(step.tool);
    payload["count"] = codec::Json(step.count);
    if (step.code) payload["code"] = codec::Json(*step.code);
    if (step.reason) payload["reason"] = codec::Json(*step.reason);
    if (step.argument) payload["argument"] = codec::Json(*step.argument);
    if (step.file_kind) payload["fileKind"] = codec::Json(*step.file_kind);
    return payload;
}

}  // namespace zembrook::director
