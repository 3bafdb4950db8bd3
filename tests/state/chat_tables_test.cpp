#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/chat_tables.hpp"
#include "state/db_fixtures.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

using Rows = std::vector<std::string>;

class ChatTables : public test::LocalDbTest {
protected:
    void SetUp() override { add_two_chats(); }
};

TEST_F(ChatTables, RenameStoresTheTrimmedTitleAndMarksItManual) {
    struct Case { std::string title; const char* error; const char* stored; };
    const Case cases[] = {
        {"  Castle siege \u3000", "", "Castle siege"},
        {std::string(160, 't'), "", nullptr},
        {std::string(161, 't'), "chat_title_invalid", nullptr},
        {"   ", "chat_title_invalid", nullptr},
        {"", "chat_title_invalid", nullptr},
    };
    for (const auto& c : cases) {
        auto db = open();
        auto chat = rename_chat_record(db, "c1", c.title);
        if (*c.error != '\0') {
            ASSERT_FALSE(chat.has_value());
            EXPECT_EQ(chat.error(), c.error) << c.title.size();
            continue;
        }
        ASSERT_TRUE(chat.has_value()) << chat.error();
        EXPECT_EQ(chat->title, c.stored ? std::string(c.stored) : c.title);
        EXPECT_EQ(chat->id, "c1");
        EXPECT_EQ(chat->folder_path, "/g");
    }
    EXPECT_EQ(rows("SELECT key || '=' || value FROM settings"), Rows{"chat-title-source-v1:c1=manual"});
}

TEST_F(ChatTables, RenamingAMissingChatLeavesNoTitleSource) {
    auto db = open();
    auto chat = rename_chat_record(db, "nope", "Title");
    ASSERT_FALSE(chat.has_value());
    EXPECT_EQ(chat.error(), "chat_not_found");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM settings"), Rows{"0"});
}

TEST_F(ChatTables, PinsAndArchivesAreIdempotentAndKeepTheFirstTime) {
    auto db = open();
    ASSERT_TRUE(set_chat_pin(db, "c1", true).has_value());
    ASSERT_TRUE(db.exec("UPDATE chat_pins SET pinned_at='first'").has_value());
    ASSERT_TRUE(set_chat_pin(db, "c1", true).has_value());
    ASSERT_TRUE(set_chat_pin(db, "unknown", true).has_value());
    EXPECT_EQ(rows("SELECT chat_id, pinned_at FROM chat_pins"), Rows{"c1|first"});
    ASSERT_TRUE(set_chat_pin(db, "c1", false).has_value());
    ASSERT_TRUE(set_chat_pin(db, "c1", false).has_value());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM chat_pins"), Rows{"0"});

    ASSERT_TRUE(set_chat_archive(db, "c2", true).has_value());
    ASSERT_TRUE(set_chat_archive(db, "unknown", true).has_value());
    auto archived = rows("SELECT chat_id, archived_at FROM chat_archives");
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_TRUE(archived[0].starts_with("c2|20") && archived[0].ends_with("+00:00")) << archived[0];
    ASSERT_TRUE(set_chat_archive(db, "c2", false).has_value());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM chat_archives"), Rows{"0"});
}

TEST_F(ChatTables, OnlyAskModeIsStored) {
    struct Case { std::optional<std::string_view> mode; const char* error; const char* rows_after; };
    const Case cases[] = {
        {"ask", "", "1"},        {" ask ", "", "1"},    {"video", "", "0"},
        {"ask", "", "1"},        {std::nullopt, "", "0"}, {"ask", "", "1"},
        {"build", "", "0"},      {"", "", "0"},         {"Ask", "director_turn_kind_invalid", "0"},
    };
    for (const auto& c : cases) {
        auto kind = parse_turn_kind(c.mode);
        if (*c.error != '\0') {
            ASSERT_FALSE(kind.has_value());
            EXPECT_EQ(kind.error(), c.error);
            continue;
        }
        auto db = open();
        ASSERT_TRUE(set_chat_turn_mode_row(db, "c1", kind.value()).has_value());
        EXPECT_EQ(rows("SELECT COUNT(*) FROM chat_turn_modes WHERE chat_id='c1' AND mode='ask'"), Rows{c.rows_after})
            << c.mode.value_or("(none)");
    }
    auto db = open();
    ASSERT_TRUE(set_chat_turn_mode_row(db, "unknown", TurnKind::ask).has_value());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM chat_turn_modes"), Rows{"0"});
}

TEST_F(ChatTables, PermissionModeIsTrimmedCheckedOrCleared) {
    struct Case { std::optional<std::string_view> mode; const char* error; std::optional<std::string> stored; };
    const Case cases[] = {
        {" plan ", "", "plan"},
        {"full", "", "full"},
        {"", "", std::nullopt},
        {"edits", "", "edits"},
        {std::nullopt, "", std::nullopt},
        {"Plan", "chat_permission_mode_invalid", std::nullopt},
    };
    for (const auto& c : cases) {
        auto db = open();
        auto chat = set_chat_permission_mode_record(db, "c1", c.mode);
        if (*c.error != '\0') {
            ASSERT_FALSE(chat.has_value());
            EXPECT_EQ(chat.error(), c.error);
            continue;
        }
        ASSERT_TRUE(chat.has_value()) << chat.error();
        EXPECT_EQ(chat->permission_mode, c.stored) << c.mode.value_or("(none)");
    }
    auto db = open();
    auto missing = set_chat_permission_mode_record(db, "nope", "ask");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "chat_permission_mode_chat_not_found");
}

TEST_F(ChatTables, FirstOpenThreadIsReplacedAndUnflushed) {
    auto db = open();
    auto first = codec::Json::parse(R"({"id": "t1", "turns": [1, 2]})").value();
    ASSERT_TRUE(write_first_open_thread_row(db, "s1", first).has_value());
    ASSERT_TRUE(db.exec("UPDATE first_open_threads SET flushed=1").has_value());
    auto second = codec::Json::parse(R"({"id": "t2", "text": "a \"quoted\" word"})").value();
    ASSERT_TRUE(write_first_open_thread_row(db, "s1", second).has_value());
    EXPECT_EQ(rows("SELECT session_id, thread, flushed FROM first_open_threads"),
              Rows{R"(s1|{"id":"t2","text":"a \"quoted\" word"}|0)"});
}

TEST_F(ChatTables, ListsLiveTurnsWithTitlesOldestFirst) {
    auto db = open();
    EXPECT_TRUE(list_running_turn_titles(db).value().empty());
    ASSERT_TRUE(db.exec(
        "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES ('u1','c1','user','x','t'),('u2','c2','user','x','t');"
        "INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at,turn_kind) VALUES"
        " ('op-b','c2','cancelling','u2','2024-01-02',NULL),"
        " ('op-a','c1','pending','u1','2024-01-01','video'),"
        " ('op-c','c1','completed','u1','2024-01-03','build'),"
        " ('op-d','c2','pending',NULL,'2024-01-00','build');").has_value());
    auto turns = list_running_turn_titles(db).value();
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].chat_title, "Castle");
    EXPECT_EQ(turns[0].operation_id, "op-a");
    EXPECT_FALSE(turns[0].build_turn);
    EXPECT_EQ(turns[1].chat_title, "Racer");
    EXPECT_EQ(turns[1].operation_id, "op-b");
    EXPECT_TRUE(turns[1].build_turn);
}

}  // namespace
}  // namespace zembrook
