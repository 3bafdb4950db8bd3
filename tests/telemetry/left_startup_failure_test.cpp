// A start-up failure left by an earlier run: read strictly, reported once
// by another process, marked, and removed only by the process that left it.

#include "telemetry/left_startup_failure.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/process_start.hpp"
#include "codec/json.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

TEST(LeftStartupFailure, ReadsTheRecordAndSkipsOtherKeys) {
    struct Case {
        std::string in;
        std::string error;  // "" when it reads
    };
    const Case cases[] = {
        {R"({"schemaVersion":1,"recordedAt":"t","component":"c","error":"e","pid":4,"appVersion":"1.0"})", ""},
        {R"({"recordedAt":"t","component":"c","error":"e","pid":null,"appVersion":null,"reported":true})", ""},
        {R"(["t","c","e"])", ""},
        {R"(["t","c","e",4,"1.0",false])", ""},
        {R"(["t","c"])", "invalid length 2, expected struct LeftStartupFailure with 6 elements at line 1 column 9"},
        {R"(["t","c","e",4,"1.0",false,1])", "trailing characters at line 1 column 28"},
        {R"({"recordedAt":"t","component":"c","error":"e","reported":null})",
         "invalid type: null, expected a boolean at line 1 column 61"},
        {R"({"recordedAt":"t","component":"c","error":"e","pid":-1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 54"},
        {R"({"recordedAt":"t","component":"c","error":"e","pid":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 62"},
        {R"({"recordedAt":"t","component":"c","error":"e","pid":4.0})",
         "invalid type: floating point `4.0`, expected u32 at line 1 column 55"},
        {R"({"error":"e"})", "missing field `recordedAt` at line 1 column 13"},
        {R"({"recordedAt":"t","error":"e"})", "missing field `component` at line 1 column 30"},
        {R"({"recordedAt":"t","recordedAt":"t"})", "duplicate field `recordedAt` at line 1 column 30"},
        {"null", "invalid type: null, expected struct LeftStartupFailure at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto r = codec::read<LeftStartupFailure>(c.in);
        EXPECT_EQ(r ? "" : r.error(), c.error) << c.in;
    }
    auto defaults = codec::read<LeftStartupFailure>(R"(["t","c","e"])");
    EXPECT_EQ(defaults->pid, std::nullopt);
    EXPECT_FALSE(defaults->reported);
}

TEST(LeftStartupFailure, IsReportedOnlyWhenAnotherProcessLeftIt) {
    struct Case {
        std::string file;
        bool report;
    };
    // Our process is 40 with start "boot:100".
    const Case cases[] = {
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":41})", true},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":41,"reported":true})", false},
        {R"({"recordedAt":"t","component":"Zembrook-desktop","error":"e","pid":41})", false},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e"})", false},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":null})", false},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":40})", false},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":40,"processStart":"boot:100"})", false},
        // The id came round again: another process failed, and is reported.
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":40,"processStart":"boot:7"})", true},
        {R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":40,"processStart":"other:100"})", true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::write_file(dir / "startup-diagnostic-v1.json", c.file);
        auto left = read_left_startup_failure(dir / "startup-diagnostic-v1.json");
        ASSERT_TRUE(left.has_value()) << c.file;
        EXPECT_EQ(is_left_failure_to_report(*left, 40, "boot:100"), c.report) << c.file;
    }
    test::write_file(dir / "startup-diagnostic-v1.json", "{not json");
    EXPECT_FALSE(read_left_startup_failure(dir / "startup-diagnostic-v1.json").has_value());
    EXPECT_FALSE(read_left_startup_failure(dir / "missing.json").has_value());
}

TEST(LeftStartupFailure, MarkingKeepsEveryOtherKeyAndOnlyTouchesTheSameFailure) {
    test::TempDir dir;
    const auto file = dir / "startup-diagnostic-v1.json";
    const std::string text = "{\n  \"schemaVersion\": 1,\n  \"recordedAt\": \"2025-01-31T10:20:30.123Z\",\n"
                             "  \"component\": \"zembrook-desktop\",\n  \"error\": \"boom\",\n  \"pid\": 9,\n"
                             "  \"appVersion\": \"1.2.3\"\n}";
    test::write_file(file, text);
    ASSERT_TRUE(mark_left_failure_reported(file, "2025-01-31T10:20:30.000Z").has_value());
    EXPECT_EQ(test::read_file(file), text);
    ASSERT_TRUE(mark_left_failure_reported(file, "2025-01-31T10:20:30.123Z").has_value());
    EXPECT_EQ(test::read_file(file),
              "{\n  \"appVersion\": \"1.2.3\",\n  \"component\": \"zembrook-desktop\",\n  \"error\": \"boom\",\n"
              "  \"pid\": 9,\n  \"recordedAt\": \"2025-01-31T10:20:30.123Z\",\n  \"reported\": true,\n"
              "  \"schemaVersion\": 1\n}");
    auto left = read_left_startup_failure(file);
    ASSERT_TRUE(left.has_value());
    EXPECT_FALSE(is_left_failure_to_report(*left, 10, "x:1"));
    EXPECT_TRUE(mark_left_failure_reported(dir / "missing.json", "t").has_value());
}

TEST(LeftStartupFailure, OnlyTheProcessThatLeftItRemovesIt) {
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const std::string& own = own_process_start_token();
    ASSERT_FALSE(own.empty());
    // Another real process (our parent) has another start.
    const std::string parent = process_start_token(static_cast<int>(::getppid()));
    ASSERT_FALSE(parent.empty());
    ASSERT_NE(parent, own);

    test::TempDir dir;
    const auto file = dir / "startup-diagnostic-v1.json";
    auto record = [&](const std::string& start) {
        return R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":)" + std::to_string(pid) +
               R"(,"processStart":")" + start + R"("})";
    };
    // Same id, another process's start: it was left by a stranger; it stays
    // and is reported.
    test::write_file(file, record(parent));
    EXPECT_FALSE(forget_own_left_failure(file, pid, own));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(is_left_failure_to_report(*read_left_startup_failure(file), pid, own));
    // Without a token the writer cannot be told apart: it stays.
    test::write_file(file, R"({"recordedAt":"t","component":"zembrook-desktop","error":"e","pid":)" +
                               std::to_string(pid) + "}");
    EXPECT_FALSE(forget_own_left_failure(file, pid, own));
    // Ours: removed.
    test::write_file(file, record(own));
    EXPECT_TRUE(forget_own_left_failure(file, pid, own));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace zembrook
