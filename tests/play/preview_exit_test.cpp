// The last-run log and the facts of a preview that ended before it was ready.

#include "play/preview_exit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PreviewExit, TagTextAndExitKinds) {
    EXPECT_EQ(play::sanitize_tag_text("__a b//c.d-e__"), "a_b_c.d-e");
    EXPECT_EQ(play::sanitize_tag_text("\"Parse"), "Parse");
    EXPECT_EQ(play::sanitize_tag_text("///"), "");
    using K = play::PreviewExitKind;
    EXPECT_EQ(play::preview_exit_kind(0), std::pair(K::clean, 0));
    EXPECT_EQ(play::preview_exit_kind(3 << 8), std::pair(K::exit_code, 3));
    EXPECT_EQ(play::preview_exit_kind(9), std::pair(K::signal, 9));
    EXPECT_EQ(play::preview_exit_kind(0x7f | (19 << 8)), std::pair(K::unknown, 0));
    EXPECT_EQ(play::find_crash_handler_line({"a", "x CrashHandlerException: y", "CrashHandlerException 2"}),
              "x CrashHandlerException: y");
}

TEST(PreviewExit, TheLogIsMadeFreshAndNeverThroughALink) {
    TempDir dir;
    auto opened = play::open_last_run_log(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(::write(opened->first.get(), "out\n", 4), 4);
    ASSERT_EQ(::write(opened->second.get(), "err\n", 4), 4);
    EXPECT_EQ(read_file(dir / ".zembrook/last-run.log"), "out\nerr\n");
    EXPECT_EQ(play::read_last_run_log_tail(dir.path()), "out\nerr\n");
    ASSERT_TRUE(play::open_last_run_log(dir.path()));
    EXPECT_EQ(read_file(dir / ".zembrook/last-run.log"), "") << "truncated for the next run";

    // A planted link at the log or at its folder is refused, and what it
    // points at stays as it was.
    TempDir other;
    write_file(other / "precious", "keep");
    fs::remove(dir / ".zembrook/last-run.log");
    fs::create_symlink(other / "precious", dir / ".zembrook/last-run.log");
    EXPECT_FALSE(play::open_last_run_log(dir.path()));
    EXPECT_EQ(play::read_last_run_log_tail(dir.path()), std::nullopt);
    fs::remove_all(dir / ".zembrook");
    fs::create_directory_symlink(other.path(), dir / ".zembrook");
    EXPECT_FALSE(play::open_last_run_log(dir.path()));
    EXPECT_EQ(read_file(other / "precious"), "keep");
    EXPECT_FALSE(fs::exists(other / "last-run.log"));
}

TEST(PreviewExit, RunEndReasonOfTheLastRunEndLine) {
    struct Case {
        const char* what;
        std::string log;
        std::optional<std::string> reason;
    };
    const std::string filler(17000, 'x');
    const Case cases[] = {
        {"two lines: the later one", "zembrook-run-end exit=0 reason=first\nzembrook-run-end reason=quit exit=0\n", "quit"},
        {"the later one without a reason", "zembrook-run-end reason=first\nzembrook-run-end exit=1\n", std::nullopt},
        {"an empty reason", "  zembrook-run-end reason= exit=0  \n", ""},
        {"before the last 16 KiB", "zembrook-run-end reason=old\n" + filler + "\n", std::nullopt},
        {"no run-end line", "hello\n", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto start = std::chrono::system_clock::now() - 10s;
        write_file(dir / ".zembrook/last-run.log", c.log);
        EXPECT_EQ(play::read_run_end_reason(dir.path(), start), c.reason) << c.what;
    }
    TempDir dir;
    write_file(dir / ".zembrook/last-run.log", "zembrook-run-end reason=quit\n");
    EXPECT_EQ(play::read_run_end_reason(dir.path(), std::chrono::system_clock::now() + 1h), std::nullopt)
        << "a log older than the run";
}

TEST(PreviewExit, SignatureComesFromTheErrorBeforeTheCrash) {
    TempDir dir;
    const std::string crash =
        "ERROR: Failed to load script \"res://scripts/player.gd\" with error \"Parse error\".\n"
        "   at: load (core/io/resource_loader.cpp:292)\n"
        "ERROR: Capture not registered: 'gdscript'.\n"
        "CrashHandlerException: Program crashed with signal 11\n";
    EXPECT_EQ(play::preview_error_signature(crash, dir.path()),
              "player.gd_Failed_to_load_script_with_error_Parse_error_.");

    const std::string no_crash = "Godot Engine v4\nERROR: Node not found: " + (dir / "a/b.txt").string() +
                                 " in /home/x/y\nERROR: later\n";
    EXPECT_EQ(play::preview_error_signature(no_crash, dir.path()), "b.txt_Node_not_found_in_path");
    EXPECT_EQ(play::preview_error_signature("CrashHandlerException first\nERROR: after\n", dir.path()), std::nullopt);
    EXPECT_EQ(play::preview_error_signature("all fine\n", dir.path()), std::nullopt);

    write_file(dir / ".zembrook/last-run.log", crash);
    auto facts = play::build_preview_exit_report(11, true, 1500, dir.path());
    EXPECT_EQ(facts.kind, play::PreviewExitKind::signal);
    EXPECT_EQ(facts.number, 11);
    EXPECT_TRUE(facts.waited_for_ready);
    EXPECT_EQ(facts.waited_milliseconds, 1500u);
    EXPECT_EQ(facts.project_tag, std::nullopt) << "no project identity";
    EXPECT_EQ(facts.error_signature, "player.gd_Failed_to_load_script_with_error_Parse_error_.");
}

}  // namespace
}  // namespace zembrook::test
