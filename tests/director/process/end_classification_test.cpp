#include "director/process/end_classification.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::director {
namespace {

constexpr int exit_status(int code) { return code << 8; }

std::string failure_line(std::string_view keys) {
    return std::string(R"({"event":"local_desktop_director_turn_failed",)") + std::string(keys) + "}";
}

struct EndCase {
    const char* name;
    std::string captured;
    int status;
    std::string expected;  // the failure's text form
    bool close_requested = false;
};

TEST(CoordinatorEndTest, ClassifiesEveryEndIntoOneFailure) {
    const std::string offline = failure_line(R"("code":"local_director_offline","lifecycleDisposition":"preserve")");
    const std::string oversize_line(1048577, 'x');
    const std::string exact_line(1048576, 'x');
    const EndCase cases[] = {
        {"unterminated", "abc", exit_status(1), "local_director_unavailable;diagnostic=unterminated_exit_1;phase=after_coordinator"},
        {"failure line", offline + "\n", exit_status(1), "local_director_offline"},
        {"failure line then done", offline + "\ndone\n", exit_status(1), "local_director_offline"},
        {"failure line then tail", offline + "\ntail", exit_status(1), "local_director_offline"},
        {"text after the value", offline + " x\n", exit_status(1),
         "local_director_unavailable;diagnostic=unparseable_envelope_exit_1;phase=after_coordinator"},
        {"carriage return", offline + "\r\n", exit_status(1),
         "local_director_unavailable;diagnostic=unparseable_envelope_exit_1;phase=after_coordinator"},
        {"close with another code",
         failure_line(R"("code":"local_director_offline","lifecycleDisposition":"close")") + "\n", exit_status(1),
         "local_director_unavailable;diagnostic=close_disposition_unexpected_code;phase=after_coordinator"},
        {"close with unavailable",
         failure_line(R"("code":"local_director_unavailable","lifecycleDisposition":"close")") + "\n", exit_status(1),
         "local_director_unavailable", true},
        {"diagnostic without phase",
         failure_line(R"("code":"local_director_offline","lifecycleDisposition":"preserve","diagnosticCode":"model_busy")") + "\n",
         exit_status(1), "local_director_unavailable;diagnostic=diagnostic_invalid;phase=after_coordinator"},
        {"diagnostic with phase",
         failure_line(R"("code":"local_director_offline","lifecycleDisposition":"preserve","diagnosticCode":"model_busy","phase":"awaiting_completion")") + "\n",
         exit_status(1), "local_director_offline;diagnostic=model_busy;phase=awaiting_completion"},
        {"retry time", failure_line(R"("code":"local_director_usage_limit_reached","lifecycleDisposition":"preserve","retryAtUtc":"2026-01-02T03:04:05.678Z")") + "\n",
         exit_status(1), "local_director_usage_limit_reached;retryAt=2026-01-02T03:04:05.678Z"},
        {"short retry time", failure_line(R"("code":"local_director_usage_limit_reached","lifecycleDisposition":"preserve","retryAtUtc":"2026-01-02T03:04:05Z")") + "\n",
         exit_status(1), "local_director_unavailable;diagnostic=retry_at_invalid;phase=after_coordinator"},
        {"unknown code", failure_line(R"("code":"local_director_nonsense","lifecycleDisposition":"preserve")") + "\n",
         exit_status(1), "local_director_unavailable;diagnostic=unparseable_envelope_exit_1;phase=after_coordinator"},
        {"script error", "starting\nTypeError: x is not a function\n    at f (localDesktopCoordinator.mjs:12:5)\n",
         exit_status(1), "local_director_unavailable;diagnostic=unexpected_typeerror;phase=after_coordinator"},
        {"bracketed code", "TypeError [ERR_INVALID_ARG_TYPE]: bad\n", exit_status(1),
         "local_director_unavailable;diagnostic=unexpected_err_invalid_arg_type;phase=after_coordinator"},
        {"empty, killed", "", 9, "local_director_unavailable;diagnostic=no_output_signal_9;phase=after_coordinator"},
        {"over the line limit", oversize_line + "\n", 9,
         "local_director_unavailable;diagnostic=over_line_limit_signal_9;phase=after_coordinator"},
        {"exactly the line limit", exact_line + "\n", exit_status(2),
         "local_director_unavailable;diagnostic=unparseable_envelope_exit_2;phase=after_coordinator"},
        {"not UTF-8", "ok\n\xff\xfe\n", exit_status(1),
         "local_director_unavailable;diagnostic=not_utf8_exit_1;phase=after_coordinator"},
        {"status 0 keeps the bare word", "noise\n", 0,
         "local_director_unavailable;diagnostic=unparseable_envelope;phase=after_coordinator"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectorFailure failure = classify_coordinator_end({0, c.captured, c.status}, dir / "report.json");
        EXPECT_EQ(format_director_failure_code(failure), c.expected);
        EXPECT_EQ(failure.close_requested, c.close_requested);
    }
}

TEST(CoordinatorEndTest, DetailTextCountsEveryByteAndKeepsTheFirst4096Escaped) {
    EXPECT_EQ(describe_coordinator_output("unterminated", "abc"), "local_director_unavailable:unterminated:3 bytes:abc");
    EXPECT_EQ(describe_coordinator_output("w", "a\"b\\c\n\x01\xff"),
              "local_director_unavailable:w:8 bytes:a\\\"b\\\\c\\n\\u{1}\xef\xbf\xbd");
    std::string long_output(5000, 'y');
    std::string text = describe_coordinator_output("w", long_output);
    EXPECT_TRUE(text.starts_with("local_director_unavailable:w:5000 bytes (truncated):"));
    EXPECT_EQ(text.size(), std::string("local_director_unavailable:w:5000 bytes (truncated):").size() + 4096);
    EXPECT_EQ(early_exit_text({0, "", exit_status(1)}),
              "director_turn_early_exit:status=exit status: 1:local_director_unavailable:"
              "local_director_coordinator_exited_before_request:0 bytes:");
}

TEST(CoordinatorEndTest, CrashAnalysisFindsTheScriptLineAfterTheLastError) {
    struct Case {
        const char* output;
        std::optional<std::string> word, at;
        bool failure_line;
    } cases[] = {
        {"TypeError: boom\n    at run (/opt/runtime/coordinator/localDesktopCoordinator.mjs:812:17)\n",
         "unexpected_typeerror", "812:17", false},
        {"    at run (/opt/localDesktopCoordinator.mjs:812:17)\nTypeError: boom\n", "unexpected_typeerror", std::nullopt, false},
        {"RangeError: deep\n    at other.mjs:1:1\n    at x (localDesktopCoordinator.mjs:9:2) \n", "unexpected_rangeerror", "9:2", false},
        {"RangeError: deep\n    at x (localDesktopCoordinator.mjs:12345678:2)\n", "unexpected_rangeerror", std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
        {R"({"event":"local_desktop_director_turn_failed","code":"local_director_offline","lifecycleDisposition":"preserve"})",
         std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        CrashAnalysis analysis = analyse_coordinator_output(c.output);
        EXPECT_EQ(analysis.script_error, c.word);
        EXPECT_EQ(analysis.crash_at, c.at);
        EXPECT_EQ(analysis.failure_line, c.failure_line);
    }
}

TEST(CoordinatorEndTest, CrashReportReasonsAndSilences) {
    struct Case {
        CrashAnalysis analysis;
        int status;
        std::optional<std::string> json;
    } cases[] = {
        {{}, 9, R"({"exitCode":null,"operationId":"op-1","phase":"running","reason":"signal_9"})"},
        {{"unexpected_typeerror", "812:17", false}, exit_status(1),
         R"({"crashAt":"812:17","exitCode":1,"operationId":"op-1","phase":"running","reason":"unexpected_typeerror"})"},
        {{std::nullopt, std::nullopt, true}, exit_status(1), std::nullopt},
        {{}, 0, std::nullopt},
        {{}, 0x7f, R"({"exitCode":null,"operationId":"op-1","phase":"running","reason":"status_unknown"})"},
    };
    for (const auto& c : cases) {
        auto properties = coordinator_failure_properties(c.analysis, c.status, "running", "op-1");
        EXPECT_EQ(properties ? std::optional(properties->dump()) : std::nullopt, c.json);
    }
    auto unnamed = coordinator_failure_properties({}, exit_status(3), "request_write", "");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->dump(), R"({"exitCode":3,"operationId":null,"phase":"request_write","reason":"exit_3"})");
}

TEST(CoordinatorEndTest, ACrashIsReportedOnceAndNeverWhileTheCoordinatorRuns) {
    process::SpawnRequest request;
    request.program = "/bin/sleep";
    request.argv = {"/bin/sleep", "30"};
    auto child = make_coordinator_child(process::spawn_child(request).value());
    test::TempDir dir;
    auto reported = [&] {
        std::lock_guard lock(child->mutex);
        return child->state.failure_reported;
    };
    report_coordinator_failure(child, std::nullopt, "request_write", "op-1", dir / "local.sqlite3");
    EXPECT_FALSE(reported());
    ::kill(child->pid, SIGKILL);
    ASSERT_TRUE(test::wait_until([&] { return read_coordinator_exit(child).value().has_value(); }, std::chrono::seconds(10)));
    report_coordinator_failure(child, std::nullopt, "request_write", "op-1", dir / "local.sqlite3");
    EXPECT_TRUE(reported());
    // A clean exit 0 is no crash.
    auto quiet = make_coordinator_child(process::spawn_child({.program = "/bin/true", .argv = {"/bin/true"}}).value());
    ASSERT_TRUE(test::wait_until([&] { return read_coordinator_exit(quiet).value().has_value(); }, std::chrono::seconds(10)));
    report_coordinator_failure(quiet, std::nullopt, "running", "op-1", dir / "local.sqlite3");
    std::lock_guard lock(quiet->mutex);
    EXPECT_FALSE(quiet->state.failure_reported);
    EXPECT_TRUE(wait_for_queued_product_events(std::chrono::seconds(5)));
}

TEST(CoordinatorEndTest, ExitStatusWordsAndDeadlines) {
    EXPECT_EQ(describe_exit_status(exit_status(1)), "exit_1");
    EXPECT_EQ(describe_exit_status(9), "signal_9");
    EXPECT_EQ(describe_exit_status(0x7f), "status_unknown");
    EXPECT_EQ(platform_status_text(exit_status(2)), "exit status: 2");
    EXPECT_EQ(platform_status_text(9), "signal: 9 (SIGKILL)");

    auto past = std::chrono::steady_clock::now() - std::chrono::seconds(5);
    EXPECT_EQ(deadline_ms_left(past), 10000u);
    auto before = std::chrono::steady_clock::now();
    auto hard = coordinator_hard_deadline(past);
    EXPECT_GE(hard, before + std::chrono::seconds(40));
    EXPECT_LE(hard, std::chrono::steady_clock::now() + std::chrono::seconds(40));
    auto far = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    EXPECT_GE(deadline_ms_left(far), 99000u);
    EXPECT_EQ(coordinator_hard_deadline(far), far + std::chrono::seconds(30));
}

}  // namespace
}  // namespace zembrook::director
