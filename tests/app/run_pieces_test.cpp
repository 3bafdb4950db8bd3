// The pieces of the application run that need no window: the open-files
// limit, the start-up failure's dialog and event, the event properties, the
// agent-burst payload and events, the UI watch and the previous session's records.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "account/ui_stall_record.hpp"
#include "app/activity_markers.hpp"
#include "app/application_run.hpp"
#include "app/startup_failure.hpp"
#include "base/app_version.hpp"
#include "runtime/installed_tree.hpp"
#include "runtime/test_stage.hpp"
#include "diagnostics/session_roll.hpp"
#include "diagnostics/ui_watch.hpp"
#include "ipc/event_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(RunPieces, TheSoftOpenFilesLimitRisesToTheHardOne) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max > 512) {
        rlimit lowered{256, limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    app::raise_open_files_limit();
    rlimit raised{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, limit.rlim_max);
    app::raise_open_files_limit();  // equal limits stay as they are
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, limit.rlim_max);
    // The process's later cases run with the limit they started with.
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

TEST(RunPieces, TheFailureDialogNamesTheInstalledFilesOrTheStartupSteps) {
    struct Case {
        std::string_view error;
        std::vector<std::string> buttons;
        std::string_view opening;
    };
    const std::vector<std::string> installed = {"Open the download page", "Close"};
    const std::vector<std::string> general = {"Download latest version", "Copy details", "Close"};
    const Case cases[] = {
        {"installed_resource_inventory_mismatch:found=3:expected=2:unexpected=x:missing=none", installed,
         "Zembrook could not start: one of its installed files was changed or is being held by another program on "
         "this computer.\n\nRestart your computer, then install Zembrook again from https://zembrook.com. Your games "
         "are kept."},
        {"pinned_windows_installed_resource_changed", installed, "Zembrook could not start: one of its installed"},
        {"pinned_windows_director_resource_x", installed, "Zembrook could not start: one of its installed"},
        {"operation_startup_recovery_failed:journal", general,
         "Zembrook could not start: one of its startup steps failed on this computer.\n\nQuit and reopen the app. If "
         "it happens again, download and install the latest version from https://zembrook.com: your games and chats "
         "are kept. If that does not fix it, press Copy details and paste them in the Zembrook Discord."},
        {"pinned_coordinator_bundle_sha256_mismatch", installed, "Zembrook could not start: one of its installed"},
        {"resource_directory_unavailable:gone", general, "Zembrook could not start: one of its startup steps"},
    };
    for (const auto& c : cases) {
        auto dialog = app::startup_failure_dialog(c.error);
        EXPECT_EQ(dialog.title, "Zembrook could not start") << c.error;
        EXPECT_EQ(dialog.buttons, c.buttons) << c.error;
        EXPECT_TRUE(dialog.message.starts_with(c.opening)) << c.error << "\n" << dialog.message;
    }
    EXPECT_EQ(app::startup_failure_details("local_database_schema_obsolete:5"),
              "Zembrook " + std::string(kAppVersion) + " on linux\nstartup failed: local_database_schema_obsolete:5");
}

// Real refusals of the installed-tree check, one per way the installed
// files can be changed: each one gets the installed-files dialog.
TEST(RunPieces, EveryRefusalOfTheInstalledFilesGetsTheInstalledFilesDialog) {
    struct Case {
        std::string_view what;
        std::function<void(const fs::path&)> tamper;
    };
    const Case cases[] = {
        {"coordinator edited", [](const fs::path& f) { write_file(f / "coordinator/localDesktopCoordinator.mjs", "x"); }},
        {"node grown", [](const fs::path& f) { write_file(f / "runtime/node/bin/node", "#!/bin/sh\necho node; echo\n"); }},
        {"node hard-linked", [](const fs::path& f) { fs::create_hard_link(f / "runtime/node/bin/node", f / "../node-copy"); }},
        {"file added", [](const fs::path& f) { write_file(f / "runtime/extra.txt", "x"); }},
        {"lock copy edited", [](const fs::path& f) { write_file(f / "resource-lock.json", "{}"); }},
        {"lock copy removed", [](const fs::path& f) { fs::remove(f / "resource-lock.json"); }},
        {"input lock removed", [](const fs::path& f) { fs::remove(f / "provenance/coordinator-input-lock.json"); }},
        {"folder removed", [](const fs::path& f) { fs::remove_all(f); }},
        {"folder a link", [](const fs::path& f) { fs::rename(f, f.string() + "-real"); fs::create_directory_symlink(f.string() + "-real", f); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto stage = make_checked_test_stage(dir / "vava662");
        ASSERT_TRUE(verify_installed_resources_with_lock(stage.folder, stage.lock)) << c.what;
        c.tamper(stage.folder);
        auto refused = verify_installed_resources_with_lock(stage.folder, stage.lock);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_TRUE(app::is_installed_files_failure(refused.error())) << c.what << ": " << refused.error();
        EXPECT_EQ(app::startup_failure_dialog(refused.error()).buttons,
                  (std::vector<std::string>{"Open the download page", "Close"}))
            << c.what;
    }
}

TEST(RunPieces, FailureEventsCarryTheCodeAndAOneLineDetail) {
    struct Case {
        std::string_view error;
        std::string_view properties;
    };
    const Case cases[] = {
        {"operation_startup_recovery_failed:the journal\n  is  gone", R"({"detail":"the journal is gone","reason":"operation_startup_recovery_failed"})"},
        {"resource_directory_unavailable", R"({"reason":"resource_directory_unavailable"})"},
        {"Bad Code:x", R"({"detail":"x","reason":"other"})"},
        {"installed_resource_inventory_mismatch:found=10:expected=9:unexpected=runtime/extra.txt:missing=none",
         R"({"detail":"found=10 expected=9 unexpected=[path] missing=none","reason":"installed_resource_inventory_mismatch"})"},
        {"installed_resource_inventory_mismatch:found=10:expected=9:unexpected=extra.txt:missing=none",
         R"({"detail":"found=10 expected=9 unexpected=extra.txt missing=none","reason":"installed_resource_inventory_mismatch"})"},
        {"installed_resource_inventory_byte_limit_exceeded", R"({"reason":"installed_resource_inventory_byte_limit_exceeded"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::startup_failure_properties(c.error).dump(), c.properties) << c.error;
}

TEST(RunPieces, AgentBurstPayloadKeepsItsOrderAndNullsAFolderThatIsNotText) {
    EXPECT_EQ(app::agent_burst_payload({"c1", "/games/Space", 3}),
              R"({"chat":"c1","folderPath":"/games/Space","changedFiles":3})");
    EXPECT_EQ(app::agent_burst_payload({"c1", fs::path(std::string("/games/\xff")), 0}),
              R"({"chat":"c1","folderPath":null,"changedFiles":0})");
}

TEST(RunPieces, AnAgentBurstIsToldAsItsDeclaredEvents) {
    std::vector<std::string> sent;
    auto sink = ipc::event_bus().add_sink([&sent](std::string_view name, std::string_view payload) {
        sent.push_back(std::string(name) + " " + std::string(payload));
    });
    app::report_agent_burst({"c1", "/games/Space", 0});
    app::report_agent_burst({"c2", "/games/Moon", 2});
    ipc::event_bus().remove_sink(sink);
    EXPECT_EQ(sent, (std::vector<std::string>{
                        R"(desktop_agent_burst_ended {"chat":"c1","folderPath":"/games/Space","changedFiles":0})",
                        R"(desktop_agent_burst_ended {"chat":"c2","folderPath":"/games/Moon","changedFiles":2})",
                        R"(desktop_agent_work_landed {"chat":"c2","folderPath":"/games/Moon","changedFiles":2})",
                    }));
}

TEST(RunPieces, TheUiWatchReportsAStallAndItsEndThenRemovesTheReport) {
    TempDir dir;
    std::mutex lock;
    std::vector<std::function<void()>> queued;  // the "UI thread": runs only when unblocked
    std::atomic<bool> ui_blocked{true};
    std::atomic<bool> ui_done{false};
    UiWatchHooks hooks;
    hooks.post_to_ui = [&](std::function<void()> work) {
        std::lock_guard guard(lock);
        queued.push_back(std::move(work));
    };
    hooks.activities = [] { return UiActivities{"deep_link", 1200, "", std::nullopt}; };
    hooks.ping_every = std::chrono::milliseconds(10);
    hooks.stall_after = std::chrono::milliseconds(150);
    // Stuck until the test lets it go; from then on it answers every ping
    // until the test is over.
    std::thread ui([&] {
        while (ui_blocked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!ui_done) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard guard(lock);
                work.swap(queued);
            }
            for (auto& w : work) w();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread watch([&] { run_ui_watch(hooks, dir.path()); });
    auto report = dir / std::string(kUiStallFile);
    auto state = [&] { return fs::exists(report) ? json::parse(read_file(report))["state"] : json(); };
    EXPECT_TRUE(wait_until([&] { return state() == "stalled"; }, std::chrono::seconds(10))) << state();
    auto stalled = json::parse(read_file(report));
    EXPECT_EQ(stalled["state"], "stalled");
    EXPECT_EQ(stalled["currentActivity"], "deep_link");
    EXPECT_EQ(stalled["currentActivityAgeMs"], 1200);
    EXPECT_EQ(stalled["lastFinishedActivity"], "none");
    EXPECT_TRUE(stalled["lastFinishedActivityAgeMs"].is_null());
    EXPECT_GE(stalled["stalledMs"].get<int>(), 150);
    ui_blocked = false;
    EXPECT_TRUE(wait_until([&] { return state() == "recovered"; }, std::chrono::seconds(10))) << state();
    stop_ui_watch(std::chrono::seconds(2));
    watch.join();
    ui_done = true;
    ui.join();
    EXPECT_FALSE(fs::exists(report));
}

TEST(RunPieces, ThePreviousSessionsRecordsTellHowItEndedOnce) {
    TempDir dir;
    EXPECT_FALSE(roll_session_records(dir.path())) << "a first start";
    write_file(dir / "session-running-v1.json", R"({"version":"3.7.7","startedAtUnixMs":1,"aliveAtUnixMs":2,"pid":9,"processStarted":true})");
    write_file(dir / "last-panic-v1.json", R"({"atUnixMs":3,"message":"bad\nthing","location":"","thread":"zembrook-bridge"})");
    auto told = roll_session_records(dir.path());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->dump(), R"({"appVersion":"3.7.7","endedBy":"panic","message":"bad thing","thread":"zembrook-bridge"})");
    EXPECT_FALSE(fs::exists(dir / "last-panic-v1.json"));

    // The running record alone: the session never reached its end.
    told = roll_session_records(dir.path());
    ASSERT_TRUE(told);
    EXPECT_EQ((*told)["endedBy"], codec::Json("unclean_exit"));

    // Ended by setup: a start that failed and said so is no crash.
    write_file(dir / "session-ended-by-setup-v1.json", "{}");
    EXPECT_FALSE(roll_session_records(dir.path()));

    // A data folder that cannot be looked into (a link to itself) holds no
    // records; the start goes on.
    fs::create_symlink("loop", dir / "loop");
    EXPECT_FALSE(roll_session_records(dir / "loop"));
}

TEST(RunPieces, TheLocalClientRecordIsReadInBothFormsAndCheckedStrictly) {
    TempDir dir;
    auto db = dir / "local-state-v1.sqlite3";
    EXPECT_FALSE(read_local_client_record(db));
    write_file(dir / "local-client-v1.json", R"({"localClientId":"local_client_ab12","extra":1})");
    auto record = read_local_client_record(db);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->test_machine);
    EXPECT_FALSE(record->first_opened_at_ms);
    write_file(dir / "local-client-v1.json", R"(["local_client_ab12", true, 17])");
    record = read_local_client_record(db);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->test_machine);
    EXPECT_EQ(record->first_opened_at_ms, 17u);
    for (const char* bad : {R"({"localClientId":"client_ab12"})", R"({"localClientId":"local_client"})",
                            R"({"localClientId":"local_client_a b"})"}) {
        write_file(dir / "local-client-v1.json", bad);
        EXPECT_FALSE(read_local_client_record(db)) << bad;
    }
}

}  // namespace
}  // namespace zembrook::test
