#include "director/turn/director_failure.hpp"

namespace zembrook::director {

std::string format_director_failure_code(const DirectorFailure& failure) {
    std::string text = failure.code;
    if (failure.diagnostic_code && failure.phase) {
        text += ";diagnostic=";
        text += *failure.diagnostic_code;
        text += ";phase=";
        text += *failure.phase;
    }
    if (failure.retry_at) {
        text += ";retryAt=";
        text += *failure.retry_at;
    }
    return text;
}

bool is_binding_retry_eligible(const DirectorFailure& failure, std::uint64_t streamed_messages,
                               std::span<const codec::Json> attempts) {
    if (failure.code != kUnavailableCode) return false;
    if (failure.diagnostic_code != "message_binding_mismatch") return false;
    if (failure.phase != "awaiting_completion") return false;
    if (streamed_messages != 0) return false;
    if (attempts.empty()) return false;
    std::size_t counted = 0;
    for (const auto& attempt : attempts) {
        const codec::Json* endpoint = attempt.find("endpoint");
        const std::string* text = endpoint ? endpoint->as_string() : nullptr;
        if (!text || text->find("/responses") == std::string::npos) continue;
        ++counted;
        const codec::Json* status = attempt.find("httpStatusCode");
        // Integers only: a float 403.0 is held as a float and is not 403.
        if (!status || status->is_f64() || status->as_u64() != 403u) return false;
        const codec::Json* success = attempt.find("success");
        if (success && success->as_bool() == true) return false;
    }
    return counted > 0;
}

}  // namespace zembrook::director
