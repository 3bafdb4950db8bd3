#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/activity_markers.hpp"
#include "app/session_records.hpp"
#include "app/startup_marks.hpp"
#include "base/app_version.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::app {
namespace {

using namespace std::chrono_literals;
using test::read_file;
using test::TempDir;
using test::wait_until;
using test::write_file;

// Whether a thread of this process is asleep (blocked in a wait), by its
// state in /proc.
bool thread_asleep(pid_t tid) {
    std::string stat = read_file("/proc/self/task/" + std::to_string(tid) + "/stat");
    auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

TEST(StartupMarks, MemberNames) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"setup_started", "setupStartedMs"},
        {"setup_returned", "setupReturnedMs"},
        {"main_page_finished", "mainPageFinishedMs"},
        {"ends_", "endsMs"},
        {"shell_build_started", "shellBuildStartedMs"},
    };
    for (auto [name, member] : cases) EXPECT_EQ(startup_mark_member(name), member) << name;
}

TEST(StartupMarks, PropertiesKeepJournalOrderAndTheLaterValue) {
    std::vector<StartupPhaseMark> marks = {{"setup_started", 5}, {"main_page_finished", 40}, {"setup_started", 7}};
    EXPECT_EQ(startup_timing_properties(marks), R"({"setupStartedMs":7,"mainPageFinishedMs":40})");
}

TEST(StartupMarks, TimingGoesOnceAfterBothThePageAndTheCleanUp) {
    std::atomic<int> sent{0};
    std::string properties;
    std::mutex lock;
    // Every send thread holds a copy of `send`, and so of `alive`: once only
    // `alive` and `send` themselves hold it, every send started has ended.
    auto alive = std::make_shared<int>(0);
    auto send = [&, alive](std::string p) {
        std::lock_guard l(lock);
        properties = std::move(p);
        ++sent;
    };
    mark_startup_phase("setup_started");
    set_startup_cleanup_running(true);
    report_startup_timing(send);  // no page yet, clean-up running
    mark_startup_phase("main_page_finished");
    report_startup_timing(send);  // page done, clean-up still running
    set_startup_cleanup_running(false);
    report_startup_timing(send);
    report_startup_timing(send);
    EXPECT_TRUE(wait_until([&] { return sent > 0 && alive.use_count() == 2; }, 10s)) << alive.use_count();
    EXPECT_EQ(sent, 1);
    std::lock_guard l(lock);
    EXPECT_NE(properties.find("\"setupStartedMs\":"), std::string::npos) << properties;
    EXPECT_NE(properties.find("\"mainPageFinishedMs\":"), std::string::npos) << properties;
}

TEST(StartupMarks, WaitingForTheCleanUpBlocksUntilItEnds) {
    EXPECT_FALSE(wait_for_startup_cleanup());
    set_startup_cleanup_running(true);
    std::atomic<pid_t> waiter{0};
    auto waited = std::async(std::launch::async, [&] {
        waiter = gettid();
        return wait_for_startup_cleanup();
    });
    // The clean-up ends only once the waiter is asleep in the wait.
    bool asleep = wait_until([&] { return waiter != 0 && thread_asleep(waiter); }, 10s);
    bool still_waiting = waited.wait_for(0s) == std::future_status::timeout;
    set_startup_cleanup_running(false);
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(still_waiting);
    ASSERT_EQ(waited.wait_for(test::scaled(10s)), std::future_status::ready);
    EXPECT_TRUE(waited.get());
    auto marks = startup_phase_marks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back().name, "startup_cleanup_waited_on");
}

TEST(ActivityMarkers, NestAndRecordOnlyOnTheUiThread) {
    std::thread([] { ActivityMarker worker("second_launch"); }).join();
    EXPECT_FALSE(current_activity());
    mark_ui_thread();
    {
        ActivityMarker a("exit_requested");
        {
            ActivityMarker b("page_load");
            EXPECT_EQ(current_activity()->label, "page_load");
        }
        EXPECT_EQ(current_activity()->label, "exit_requested");
        EXPECT_EQ(last_finished_activity()->label, "page_load");
    }
    EXPECT_FALSE(current_activity());
    EXPECT_EQ(last_finished_activity()->label, "exit_requested");
}

TEST(SessionRecords, RunningRecordOwnership) {
    TempDir dir;
    auto path = dir / "session-running-v1.json";
    auto me = static_cast<std::uint32_t>(getpid());
    EXPECT_TRUE(running_record_is_ours(path, me));  // missing
    write_file(path, "not json");
    EXPECT_TRUE(running_record_is_ours(path, me));
    write_file(path, encode_running_record({"1.2.3", 1, 2, 4242, false}));
    EXPECT_TRUE(running_record_is_ours(path, me));  // the other never got through its start
    write_file(path, encode_running_record({"1.2.3", 1, 2, 4242, true}));
    EXPECT_FALSE(running_record_is_ours(path, me));
    write_file(path, encode_running_record({"1.2.3", 1, 2, me, true}));
    EXPECT_TRUE(running_record_is_ours(path, me));
    EXPECT_EQ(encode_running_record({"1.2.3", 1, 2, 7, true}),
              R"({"version":"1.2.3","startedAtUnixMs":1,"aliveAtUnixMs":2,"pid":7,"processStarted":true})");
    EXPECT_EQ(encode_panic_record({5, "", "a.cpp:3", "unnamed"}),
              R"({"atUnixMs":5,"message":"","location":"a.cpp:3","thread":"unnamed"})");
}

TEST(SessionRecords, EndingRemovesOurRecordAndTheKeepAliveStops) {
    TempDir dir;
    ASSERT_TRUE(start_session_record(dir.path(), kAppVersion));
    auto path = dir / "session-running-v1.json";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_NE(read_file(path).find("\"processStarted\":true"), std::string::npos);
    write_file(dir / "session-ended-by-setup-v1.json", "{}");
    end_session_record();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "session-ended-by-setup-v1.json"));
}

TEST(SessionRecords, StartupDiagnosticCutsLongTexts) {
    TempDir dir;
    std::string component(100, 'c');
    std::string error(5000, 'e');
    ASSERT_TRUE(write_startup_diagnostic(dir / "nested", "startup-diagnostic-v1.json", component, error));
    auto text = read_file(dir / "nested" / "startup-diagnostic-v1.json");
    EXPECT_NE(text.find("\"component\": \"" + std::string(64, 'c') + "\""), std::string::npos);
    EXPECT_NE(text.find("\"error\": \"" + std::string(4096, 'e') + "\""), std::string::npos);
    EXPECT_NE(text.find("\"schemaVersion\": 1"), std::string::npos);
    EXPECT_NE(text.find("\"appVersion\": \"" + std::string(kAppVersion) + "\""), std::string::npos);
    write_file(dir / "file", "x");
    EXPECT_EQ(write_startup_diagnostic(dir / "file" / "sub", "d.json", "c", "e").error(),
              "startup_diagnostic_root_unavailable");
    std::filesystem::create_symlink("loop", dir / "loop");
    EXPECT_EQ(write_startup_diagnostic(dir / "loop", "d.json", "c", "e").error(), "startup_diagnostic_root_unavailable");
}

}  // namespace
}  // namespace zembrook::app

#include "app/startup_cleanup.hpp"

namespace zembrook::app {
namespace {

TEST(StartupCleanup, RemovesOnlyTurnFolders) {
    TempDir dir;
    auto served = dir / "codex-app-server-v1" / "sessions" / "s1" / "served";
    std::filesystem::create_directories(served / "turn-1" / "deep");
    std::filesystem::create_directories(served / "other");
    write_file(served / "turn-2", "a file");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_symlink(dir / "elsewhere", served / "turn-3");
    std::filesystem::create_directories(dir / "codex-app-server-v1" / "sessions" / "s2" / "claude-code" / "turn-9");
    auto counts = remove_served_turn_folders(dir.path());
    EXPECT_EQ(counts.removed, 2u);
    EXPECT_EQ(counts.left, 0u);
    EXPECT_FALSE(std::filesystem::exists(served / "turn-1"));
    EXPECT_TRUE(std::filesystem::exists(served / "other"));
    EXPECT_TRUE(std::filesystem::exists(served / "turn-2"));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere"));
    TempDir empty;
    auto none = remove_served_turn_folders(empty.path());
    EXPECT_EQ(none.removed + none.left, 0u);
}

TEST(StartupCleanup, ThreadClearsTheFlagAndCallsBack) {
    TempDir dir;
    std::atomic<bool> ended{false};
    ASSERT_TRUE(spawn_startup_cleanup_thread({dir / "db", dir.path(), dir / "res"}, [&] { ended = true; }));
    wait_for_startup_cleanup();
    EXPECT_TRUE(wait_until([&] { return ended.load(); }, 10s));
    EXPECT_FALSE(startup_cleanup_running());
    std::vector<std::string> names;
    for (const auto& m : startup_phase_marks()) names.push_back(m.name);
    std::vector<std::string> expected = {"startup_cleanup_started", "served_turn_folders_removed",
                                         "asset_turns_scavenged", "attachment_staging_cleared",
                                         "asset_reference_staging_cleared", "export_recovered"};
    names.erase(std::remove(names.begin(), names.end(), "startup_cleanup_waited_on"), names.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace zembrook::app

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/bridge_start.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::app {
namespace {

std::optional<std::string> stored_port(const std::filesystem::path& db_path) {
    auto db = open_local_state_db(db_path);
    return read_setting(*db, kBridgePortKey).value();
}

TEST(BridgeStart, StoredPortsParse) {
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"8123", 8123}, {"+8123", 8123}, {"0", std::nullopt}, {"65536", std::nullopt},
        {"12ab", std::nullopt}, {"", std::nullopt}, {"-5", std::nullopt}, {"65535", 65535},
    };
    for (auto [text, port] : cases) EXPECT_EQ(parse_stored_port(text), port) << text;
}

TEST(BridgeStart, KeepsItsPortAcrossStartsAndMovesWhenItIsTaken) {
    TempDir dir;
    auto db = dir / "local-state-v1.sqlite3";
    auto host = bridge::dormant_bridge_host("0");
    auto first = start_bridge_server(db, host);
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(first->reused_port);
    ASSERT_NE(first->state->port(), 0);
    EXPECT_EQ(stored_port(db), std::to_string(first->state->port()));
    EXPECT_EQ(first->state->token().size(), 64u);

    // The first listener is still held: a second start must move and store the new port.
    auto second = start_bridge_server(db, host);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->reused_port);
    EXPECT_NE(second->state->port(), first->state->port());
    EXPECT_EQ(stored_port(db), std::to_string(second->state->port()));
    EXPECT_NE(second->state->token(), first->state->token());

    // A free stored port is bound again and nothing is written.
    TempDir other;
    auto db2 = other / "local-state-v1.sqlite3";
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string free_port = "+" + std::to_string(ntohs(addr.sin_port));
    close(probe);
    {
        auto conn = open_local_state_db(db2);
        ASSERT_TRUE(upsert_setting(*conn, kBridgePortKey, free_port));
    }
    auto again = start_bridge_server(db2, host);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->reused_port);
    EXPECT_EQ("+" + std::to_string(again->state->port()), free_port);
    EXPECT_EQ(stored_port(db2), free_port);
}

}  // namespace
}  // namespace zembrook::app
