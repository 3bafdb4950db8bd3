#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_host.hpp"
#include "chats/commands.hpp"
#include "ipc/commands.hpp"
#include "telemetry/commands.hpp"
#include "state/local_db.hpp"

namespace zembrook::ipc::testing {
namespace {

[[maybe_unused]] const bool kChatCommandsInstalled = install_commands({ipc_commands(), chats_commands(), telemetry_commands()});

// A data folder whose database has two chats in one project folder and a
// third elsewhere.
class SettingsJobs : public ::testing::Test {
protected:
    void SetUp() override {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        for (auto [id, identity] : {std::pair{"c1", "dev:1"}, {"c2", "dev:1"}, {"c3", "dev:2"}}) {
            ASSERT_TRUE(sql::execute(db,
                                     "INSERT INTO chats(id, title, folder_path, folder_filesystem_identity, created_at, "
                                     "updated_at) VALUES(?1, 't', '/g', ?2, '2024-01-01T00:00:00Z', "
                                     "'2024-01-01T00:00:00Z')",
                                     id, identity)
                            .has_value());
        }
    }
    void run(const char* command, const char* payload, const char* answer) {
        auto call = host.invoke(command, payload);
        ASSERT_TRUE(call.handled) << command;
        EXPECT_EQ(Host::text_of(call), answer) << command << " " << payload;
    }
    std::string query(const char* sql) {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        auto statement = db.prepare(sql).value();
        std::string out;
        while (statement.step().value()) {
            if (!out.empty()) out += ",";
            out += statement.column_text(0);
        }
        return out;
    }
    Host host;
};

TEST_F(SettingsJobs, FlagsAreStoredByPresenceAndReadBack) {
    run("chat_sounds_setting", "{}", "true");
    run("set_chat_sounds", R"({"on":false})", "false");
    run("chat_sounds_setting", "{}", "false");
    run("set_chat_sounds", R"({"on":true})", "true");
    run("chat_sounds_setting", "{}", "true");
    run("chat_notifications_setting", "{}", "true");
    run("set_chat_notifications", R"({"on":false})", "false");
    run("chat_notifications_setting", "{}", "false");
    EXPECT_EQ(query("SELECT value FROM settings WHERE key='chat_notifications_off'"), "off");
    run("set_chat_notifications", R"({"on":"no"})",
        R"(error: "invalid args `on` for command `set_chat_notifications`: invalid type: string \"no\", expected a boolean")");
}

TEST_F(SettingsJobs, TurningUsageDataOffEmptiesTheOutbox) {
    run("report_screen_event", R"({"eventName":"desktop.screen_shown","metadata":{}})", "null");
    EXPECT_EQ(query("SELECT COUNT(*) FROM product_row_outbox"), "1");
    run("usage_data_setting", "{}", "true");
    run("set_usage_data", R"({"on":false})", "false");
    EXPECT_EQ(query("SELECT COUNT(*) FROM product_row_outbox"), "0");
    run("set_usage_data", R"({"on":false})", "false");
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings WHERE key='usage_data_off'"), "1");
    run("set_usage_data", R"({"on":true})", "true");
    run("usage_data_setting", "{}", "true");
}

TEST_F(SettingsJobs, SaveAccountOfferOnlyMovesForward) {
    run("save_account_offer", "{}", R"("not_played")");
    run("set_save_account_offer", R"({"offer":"offer"})", R"("offer")");
    run("set_save_account_offer", R"({"offer":"done"})", R"("done")");
    run("set_save_account_offer", R"({"offer":"offer"})", R"("done")");
    run("save_account_offer", "{}", R"("done")");
    run("set_save_account_offer", R"({"offer":"later"})", R"(error: "save_account_offer_invalid")");
}

TEST_F(SettingsJobs, ChoicesAndOwnAi) {
    run("last_own_ai", "{}", "null");
    {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        ASSERT_TRUE(sql::execute(db, "INSERT INTO settings(key,value) VALUES('last_own_ai','chatgpt')").has_value());
    }
    run("last_own_ai", "{}", R"("chatgpt")");
    run("set_ui_choice", R"({"name":"transcriptView","value":"thinking"})", "null");
    EXPECT_EQ(query("SELECT value FROM settings WHERE key='ui_transcript_view'"), "thinking");
    run("set_ui_choice", R"({"name":"transcriptView"})", "null");
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings WHERE key='ui_transcript_view'"), "0");
    run("set_ui_choice", R"({"name":"transcriptView","value":"loud"})",
        R"(error: "ui_choice_value_invalid:transcriptView:loud")");
    run("set_ui_choice", R"({"name":"fontSize","value":"on"})", R"(error: "ui_choice_unknown:fontSize")");
}

TEST_F(SettingsJobs, PerChatFlags) {
    run("set_chat_pinned", R"({"chatId":"c1","pinned":true})", "null");
    run("set_chat_pinned", R"({"chatId":"nobody","pinned":true})", "null");
    EXPECT_EQ(query("SELECT chat_id FROM chat_pins"), "c1");
    run("set_chat_pinned", R"({"chatId":"c1","pinned":false})", "null");
    EXPECT_EQ(query("SELECT chat_id FROM chat_pins"), "");
    run("set_chat_archived", R"({"chatId":"c2","archived":true})", "null");
    EXPECT_EQ(query("SELECT chat_id FROM chat_archives"), "c2");
    run("set_chat_turn_mode", R"({"chatId":"c1","mode":" ask "})", "null");
    EXPECT_EQ(query("SELECT chat_id FROM chat_turn_modes WHERE mode='ask'"), "c1");
    run("set_chat_turn_mode", R"({"chatId":"c1","mode":"video"})", "null");
    EXPECT_EQ(query("SELECT chat_id FROM chat_turn_modes"), "");
    run("set_chat_turn_mode", R"({"chatId":"c1","mode":"Ask"})", R"(error: "director_turn_kind_invalid")");
    run("write_first_open_thread", R"({"sessionId":"s","thread":{"b":1,"a":[true]}})", "null");
    EXPECT_EQ(query("SELECT thread || flushed FROM first_open_threads WHERE session_id='s'"), R"({"a":[true],"b":1}0)");
}

TEST_F(SettingsJobs, RenamingAnswersTheChatAfterTheChange) {
    run("rename_chat", R"({"chatId":"c1","title":"  New name  "})",
        R"({"id":"c1","title":"New name","folderPath":"/g","folderFilesystemIdentity":"dev:1",)"
        R"("createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z","appServerThreadId":null,)"
        R"("projectIdentity":null,"modelKey":null,"reasoningEffort":null,"permissionMode":null})");
    EXPECT_EQ(query("SELECT value FROM settings WHERE key='chat-title-source-v1:c1'"), "manual");
    run("rename_chat", R"({"chatId":"c1","title":"   "})", R"(error: "chat_title_invalid")");
    run("rename_chat", R"({"chatId":"nobody","title":"x"})", R"(error: "chat_not_found")");
    EXPECT_EQ(query("SELECT COUNT(*) FROM settings WHERE key='chat-title-source-v1:nobody'"), "0");
}

TEST_F(SettingsJobs, LiveTurnsAndTheBuildsAChatWaitsFor) {
    {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        const char* insert =
            "INSERT INTO director_operations(operation_id, chat_id, state, user_message_id, created_at, "
            "project_filesystem_identity, turn_kind) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
        ASSERT_TRUE(sql::execute(db, insert, "o1", "c2", "pending", sql::Text("m1"), "2024-01-02T00:00:00Z",
                                 sql::Text("dev:1"), sql::Text(std::nullopt))
                        .has_value());
        ASSERT_TRUE(sql::execute(db, insert, "o2", "c3", "cancelling", sql::Text("m2"), "2024-01-01T00:00:00Z",
                                 sql::Text("dev:2"), sql::Text("build"))
                        .has_value());
        ASSERT_TRUE(sql::execute(db, insert, "o3", "c1", "completed", sql::Text("m3"), "2024-01-01T00:00:00Z",
                                 sql::Text("dev:1"), sql::Text("build"))
                        .has_value());
        ASSERT_TRUE(sql::execute(db, insert, "o4", "c1", "pending", sql::Text(std::nullopt), "2024-01-01T00:00:00Z",
                                 sql::Text("dev:1"), sql::Text("build"))
                        .has_value());
    }
    auto call = host.invoke("live_turn_chat_ids");
    auto text = Host::text_of(call);
    EXPECT_TRUE(text == R"(["c2","c3"])" || text == R"(["c3","c2"])") << text;
    run("build_turn_waits", R"({"chatId":"c1"})", R"(["c2"])");
    run("build_turn_waits", R"({"chatId":"c2"})", "[]");
    run("build_turn_waits", R"({"chatId":"c3"})", "[]");
}

TEST_F(SettingsJobs, ADatabaseThatCannotOpenFailsOnlyTheJobsThatNeedIt) {
    std::filesystem::remove(host.state().local_db_path());
    std::filesystem::create_directories(host.state().local_db_path());
    auto expected = open_local_state_db(host.state().local_db_path());
    ASSERT_FALSE(expected.has_value());
    for (const char* command : {"chat_sounds_setting", "usage_data_setting", "save_account_offer", "last_own_ai"}) {
        auto call = host.invoke(command);
        auto answer = call.answers->wait();
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->ok) << command;
        EXPECT_EQ(codec::read<std::string>(answer->json).value(), expected.error()) << command;
    }
    run("take_update_reopen_chat", "{}", "null");
}

}  // namespace
}  // namespace zembrook::ipc::testing
