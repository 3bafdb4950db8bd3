// The standing choices, notices and outside links through the command
// surface, over a real data folder and database; links go to the
// stand-in desktop opener.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "chats/commands.hpp"
#include "ipc/commands.hpp"
#include "telemetry/commands.hpp"
#include "state/local_db.hpp"
#include "support/child_process.hpp"
#include "commands_installed.hpp"
#include "support/test_host.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kChoiceCommandsInstalled = install_chats_test_commands();

struct ScopedEnv {
    ScopedEnv(const char* name, std::string value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

class ChoiceCommands : public ::testing::Test {
protected:
    std::string run(const char* command, const std::string& payload = "{}") {
        auto call = host.invoke(command, payload);
        EXPECT_TRUE(call.handled) << command;
        return Host::text_of(call);
    }
    std::string view_file() const {
        return (host.dir() / "editor-host/home/.config/godot/zembrook_view.cfg").string();
    }
    Host host;
    ScopedEnv home{"HOME", (host.dir() / "home").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (host.dir() / "home/.config").string()};
};

TEST_F(ChoiceCommands, NewGamesFolderIsTheDefaultUntilAFolderIsChosen) {
    fs::create_directories(host.dir() / "home/Documents");
    const std::string fallback = R"({"folder":")" + (host.dir() / "home/Documents/Zembrook").string() + R"(","chosen":false})";
    EXPECT_EQ(run("new_games_folder_setting"), fallback);
    fs::create_directories(host.dir() / "games");
    const std::string games = (host.dir() / "games").string();
    EXPECT_EQ(run("set_new_games_folder", R"({"folder":"  )" + games + R"( "})"),
              R"({"folder":")" + games + R"(","chosen":true})");
    test::write_file(host.dir() / "file.txt", "x");
    for (std::string bad : {std::string("games"), (host.dir() / "file.txt").string(), (host.dir() / "none").string()})
        EXPECT_EQ(run("set_new_games_folder", R"({"folder":")" + bad + R"("})"),
                  R"(error: "new_games_folder_not_a_folder")")
            << bad;
    EXPECT_EQ(run("new_games_folder_setting"), R"({"folder":")" + games + R"(","chosen":true})");
    EXPECT_EQ(run("set_new_games_folder", R"({"folder":"   "})"), fallback);
    EXPECT_EQ(run("set_new_games_folder", R"({"folder":null})"), fallback);
    EXPECT_EQ(run("set_new_games_folder"), fallback);
}

TEST_F(ChoiceCommands, TheEditorViewLivesInItsOwnFile) {
    EXPECT_EQ(run("editor_view_setting"), R"("beginner")");
    EXPECT_EQ(run("set_editor_view", R"({"view":"Full"})"), R"(error: "editor_view_invalid")");
    EXPECT_FALSE(fs::exists(view_file()));
    EXPECT_EQ(run("set_editor_view", R"({"view":"simple"})"), "false");
    EXPECT_EQ(test::read_file(view_file()), "[view]\n\nname=\"simple\"\n");
    EXPECT_EQ(run("editor_view_setting"), R"("simple")");
}

TEST_F(ChoiceCommands, NoticesCheckTheirArgumentsAndScheduleNothingHere) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto schedule = [&](const std::string& chat, std::int64_t at) {
        return run("schedule_next_session_notice", R"({"chatId":")" + chat + R"(","atUtcMs":)" + std::to_string(at) +
                                                       R"(,"title":"t","body":"b","openLabel":"Open","step":"s"})");
    };
    EXPECT_EQ(schedule("chat-1", now + 60'000), "false");
    EXPECT_EQ(schedule("chat-1", now - 1), R"(error: "next_session_time_invalid")");
    EXPECT_EQ(schedule("chat-1", now + 5'184'000'000 + 60'000), R"(error: "next_session_time_invalid")");
    EXPECT_EQ(schedule("bad.id", now - 1), R"(error: "next_session_chat_invalid")");
    EXPECT_TRUE(run("schedule_next_session_notice",
                    R"({"chatId":"c","atUtcMs":1.5,"title":"t","body":"b","openLabel":"o","step":"s"})")
                    .starts_with("error: \"invalid args `atUtcMs`"));
    EXPECT_EQ(run("cancel_next_session_notice", R"({"chatId":"nobody"})"), "false");
    EXPECT_EQ(run("next_session_notice", R"({"chatId":"nobody"})"), "null");
    EXPECT_EQ(run("next_session_notice", R"({"chatId":""})"), R"(error: "next_session_chat_invalid")");
    EXPECT_EQ(run("notify_chat", R"({"chatId":"c","title":"t","body":"b","onScreen":false,"kind":"build"})"), "null");
    EXPECT_EQ(run("set_chat_notifications", R"({"on":false})"), "false");
    EXPECT_EQ(schedule("chat-1", now + 60'000), "false");
}

TEST_F(ChoiceCommands, OutsideLinksReachTheOpenerNormalisedOrNotAtAll) {
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScopedEnv path("PATH", test::fakes_dir() + ":" + old_path);
    ScopedEnv log("XDG_OPEN_STANDIN_LOG", (host.dir() / "opened.txt").string());
    ScopedEnv status("XDG_OPEN_STANDIN_EXIT", "3");
    EXPECT_EQ(run("open_external_link", R"({"url":" HTTPS://Example.COM:443 "})"), "null");
    EXPECT_EQ(run("open_external_link", R"({"url":"http://example.com"})"), R"(error: "external_link_refused:scheme")");
    EXPECT_EQ(run("open_external_link", R"({"url":"https://me@example.com"})"),
              R"(error: "external_link_refused:credentials")");
    EXPECT_EQ(test::read_file(host.dir() / "opened.txt"), "https://example.com/\n");
    ScopedEnv no_env("PATH", (host.dir() / "empty").string());
    EXPECT_TRUE(run("open_external_link", R"({"url":"https://example.com"})")
                    .starts_with(R"(error: "external_link_open_failed:default_browser_open_failed:)"));
}

}  // namespace
}  // namespace zembrook::ipc::testing
