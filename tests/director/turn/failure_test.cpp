// The turn's failure value: its text form, the failure line's checks, and
// whether a failed turn may be retried with a fresh binding.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "director/claude_code/refusal_classifier.hpp"
#include "director/turn/director_failure.hpp"
#include "director/turn/failure_line.hpp"
#include "support/child_process.hpp"

namespace zembrook::director {
namespace {

std::string line(std::string_view code, std::string_view disposition, std::string_view more = "") {
    std::string text = R"({"event":"local_desktop_director_turn_failed","code":")" + std::string(code) +
                       R"(","lifecycleDisposition":")" + std::string(disposition) + "\"";
    if (!more.empty()) text += "," + std::string(more);
    return text + "}";
}

// The failure's text form, its close flag and its silence evidence.
std::string render(const FailureLineReading& reading) {
    std::string out = format_director_failure_code(reading.failure);
    if (reading.failure.close_requested) out += " close";
    if (reading.failure.silence_evidence) out += " silence=" + reading.failure.silence_evidence->dump();
    return out;
}

struct LineCase {
    std::string_view name;
    std::string line;
    std::string expected;
};

TEST(FailureLine, ChecksWhatTheLineCarries) {
    const LineCase cases[] = {
        {"only the required keys", line("local_director_offline", "preserve"), "local_director_offline"},
        {"an unknown key", line("local_director_offline", "preserve", R"("x":1)"),
         "local_director_unavailable;diagnostic=unparseable_envelope;phase=after_coordinator"},
        {"an unknown code", line("local_director_exploded", "preserve"),
         "local_director_unavailable;diagnostic=unparseable_envelope;phase=after_coordinator"},
        {"codes are case-sensitive", line("LOCAL_DIRECTOR_OFFLINE", "preserve"),
         "local_director_unavailable;diagnostic=unparseable_envelope;phase=after_coordinator"},
        {"close with another code", line("local_director_rate_limited", "close"),
         "local_director_unavailable;diagnostic=close_disposition_unexpected_code;phase=after_coordinator"},
        {"close with the unavailable code", line("local_director_unavailable", "close"), "local_director_unavailable close"},
        {"a diagnostic without a phase", line("local_director_unavailable", "preserve", R"("diagnosticCode":"model_busy")"),
         "local_director_unavailable;diagnostic=diagnostic_invalid;phase=after_coordinator"},
        {"an unknown phase", line("local_director_unavailable", "preserve", R"("diagnosticCode":"model_busy","phase":"streaming")"),
         "local_director_unavailable;diagnostic=diagnostic_invalid;phase=after_coordinator"},
        {"a diagnostic and its phase",
         line("local_director_unavailable", "preserve", R"("diagnosticCode":"model_busy","phase":"awaiting_completion")"),
         "local_director_unavailable;diagnostic=model_busy;phase=awaiting_completion"},
        {"a diagnostic in capitals", line("local_director_unavailable", "preserve", R"("diagnosticCode":"Model","phase":"stopping")"),
         "local_director_unavailable;diagnostic=diagnostic_invalid;phase=after_coordinator"},
        {"a diagnostic beginning with a digit",
         line("local_director_unavailable", "preserve", R"("diagnosticCode":"9lives","phase":"stopping")"),
         "local_director_unavailable;diagnostic=diagnostic_invalid;phase=after_coordinator"},
        {"both null count as absent", line("local_director_offline", "preserve", R"("diagnosticCode":null,"phase":null)"),
         "local_director_offline"},
        {"a retry time of a usage limit",
         line("local_director_usage_limit_reached", "preserve", R"("retryAtUtc":"2026-01-02T03:04:05.678Z")"),
         "local_director_usage_limit_reached;retryAt=2026-01-02T03:04:05.678Z"},
        {"a retry time of another code",
         line("local_director_rate_limited", "preserve", R"("retryAtUtc":"2026-01-02T03:04:05.678Z")"),
         "local_director_unavailable;diagnostic=retry_at_invalid;phase=after_coordinator"},
        {"a retry time without milliseconds",
         line("local_director_usage_limit_reached", "preserve", R"("retryAtUtc":"2026-01-02T03:04:05Z")"),
         "local_director_unavailable;diagnostic=retry_at_invalid;phase=after_coordinator"},
        {"the silence stays on a refused retry time",
         line("local_director_rate_limited", "preserve", R"("retryAtUtc":"soon","silence":{"silentForMs":5})"),
         R"(local_director_unavailable;diagnostic=retry_at_invalid;phase=after_coordinator silence={"silentForMs":5})"},
        {"a silence word of 81 bytes is dropped alone",
         line("local_director_offline", "preserve", R"("silence":{"activeItemTool":")" + std::string(81, 'a') + "\"}"),
         "local_director_offline"},
        {"a Claude Code refusal", line("local_director_claude_code_signed_out", "preserve", R"("refusalText":"Max or Pro is required")"),
         "local_director_claude_code_plan_required"},
        {"a refusal text does not touch other codes", line("local_director_offline", "preserve", R"("refusalText":"max or pro is required")"),
         "local_director_offline"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(failure_from_line(c.line)), c.expected) << c.name;
}

TEST(FailureLine, RecognisesOnlyWholeFailureObjects) {
    const std::string good = line("local_director_offline", "preserve");
    EXPECT_TRUE(is_coordinator_failure_line(good));
    EXPECT_TRUE(is_coordinator_failure_line("  " + good + " "));
    EXPECT_FALSE(is_coordinator_failure_line(good + " x"));
    EXPECT_FALSE(is_coordinator_failure_line(good + "\r"));
    EXPECT_FALSE(is_coordinator_failure_line(R"({"event":"something_else"})"));
    EXPECT_FALSE(is_coordinator_failure_line("{\"event\":\"local_desktop_director_turn_failed\",\"x\":\"\xff\"}"));
    EXPECT_TRUE(is_coordinator_failure_line(R"({"event":"local_desktop_director_turn_failed","code":"anything"})"));
}

TEST(FailureLine, ReadsTheStandInsExampleLines) {
    std::ifstream in(test::fakes_dir() + "/coordinator/examples/failure-lines.jsonl");
    std::vector<std::string> rendered;
    for (std::string text; std::getline(in, text);) {
        EXPECT_TRUE(is_coordinator_failure_line(text)) << text;
        const auto reading = failure_from_line(text);
        EXPECT_FALSE(reading.rejection) << text;
        rendered.push_back(render(reading));
    }
    EXPECT_EQ(rendered, (std::vector<std::string>{
                            "local_director_offline",
                            "local_director_unavailable;diagnostic=app_server_exited;phase=starting_app_server close",
                            R"(local_director_usage_limit_reached;retryAt=2026-01-02T03:04:05.678Z silence={"silentForMs":5000})",
                            "local_director_claude_code_plan_required",
                        }));
    EXPECT_EQ(last_claude_refusal(), ClaudeRefusal::plan_not_included);
}

TEST(DirectorFailure, TextFormNeedsBothDiagnosticAndPhase) {
    DirectorFailure failure = DirectorFailure::from_code(DirectorFailureCode::usage_limit_reached);
    EXPECT_EQ(format_director_failure_code(failure), "local_director_usage_limit_reached");
    failure.diagnostic_code = "x";
    EXPECT_EQ(format_director_failure_code(failure), "local_director_usage_limit_reached");
    failure.retry_at = "2026-01-02T03:04:05.678Z";
    EXPECT_EQ(format_director_failure_code(failure), "local_director_usage_limit_reached;retryAt=2026-01-02T03:04:05.678Z");
    failure.phase = "p";
    EXPECT_EQ(format_director_failure_code(failure),
              "local_director_usage_limit_reached;diagnostic=x;phase=p;retryAt=2026-01-02T03:04:05.678Z");
    EXPECT_EQ(failure.code, "local_director_usage_limit_reached");  // the code itself stays bare
}

TEST(DirectorFailure, BindingRetryOnlyForRefusedResponsesAttempts) {
    DirectorFailure eligible = DirectorFailure::from_code(kUnavailableCode);
    eligible.diagnostic_code = "message_binding_mismatch";
    eligible.phase = "awaiting_completion";
    auto attempts = [](std::string_view json) { return codec::Json::parse(json).value(); };
    struct Case {
        std::string_view name;
        std::string_view attempts;
        std::uint64_t streamed = 0;
        bool expected;
    };
    const Case cases[] = {
        {"one refused attempt", R"([{"endpoint":"https://x/v1/responses","httpStatusCode":403,"success":false}])", 0, true},
        {"a second attempt answered 200",
         R"([{"endpoint":"/responses","httpStatusCode":403},{"endpoint":"/responses","httpStatusCode":200}])", 0, false},
        {"the status written 403.0", R"([{"endpoint":"/responses","httpStatusCode":403.0}])", 0, false},
        {"a successful 403", R"([{"endpoint":"/responses","httpStatusCode":403,"success":true}])", 0, false},
        {"other endpoints only", R"([{"endpoint":"/models","httpStatusCode":403},{"httpStatusCode":403}])", 0, false},
        {"other endpoints are skipped", R"([{"endpoint":"/models","httpStatusCode":500},{"endpoint":"/responses","httpStatusCode":403}])",
         0, true},
        {"a reply message was written", R"([{"endpoint":"/responses","httpStatusCode":403}])", 1, false},
        {"no attempts", R"([])", 0, false},
    };
    for (const auto& c : cases) {
        const codec::Json list = attempts(c.attempts);
        EXPECT_EQ(is_binding_retry_eligible(eligible, c.streamed, *list.as_array()), c.expected) << c.name;
    }
    const codec::Json one = attempts(R"([{"endpoint":"/responses","httpStatusCode":403}])");
    DirectorFailure other_phase = eligible;
    other_phase.phase = "starting_turn";
    EXPECT_FALSE(is_binding_retry_eligible(other_phase, 0, *one.as_array()));
    DirectorFailure other_code = eligible;
    other_code.code = "local_director_offline";
    EXPECT_FALSE(is_binding_retry_eligible(other_code, 0, *one.as_array()));
}

}  // namespace
}  // namespace zembrook::director
