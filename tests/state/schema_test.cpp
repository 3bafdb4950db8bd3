#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "state/db_fixtures.hpp"
#include "state/local_db.hpp"
#include "state/schema.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

using test::TempDir;

std::vector<std::string> fresh_schema() {
    TempDir dir;
    auto db = open_local_state_db(dir / "fresh.sqlite3");
    if (!db) throw std::runtime_error(db.error());
    return test::schema_rows(*db);
}

std::map<std::string, std::string> column_lists(sql::Connection& db) {
    std::map<std::string, std::string> lists;
    for (const auto& table : test::query_rows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")) {
        std::string columns;
        for (const auto& column : test::query_rows(db, "SELECT name FROM pragma_table_info('" + table + "')"))
            columns += (columns.empty() ? "" : ",") + column;
        lists[table] = columns;
    }
    return lists;
}

// The rows of the given tables read through the given columns, so an upgrade
// that loses or changes a value of the fixture shows here.
std::map<std::string, std::vector<std::string>> rows_of(sql::Connection& db,
                                                        const std::map<std::string, std::string>& columns_of) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& [table, columns] : columns_of) rows[table] = test::table_rows(db, table, columns);
    return rows;
}

TEST(Schema, FreshFileHoldsEveryTableAndIndex) {
    TempDir dir;
    auto db = open_local_state_db(dir / "local-state-v1.sqlite3");
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(db->user_version().value(), 19);
    EXPECT_EQ(test::query_rows(*db, "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1"),
              (std::vector<std::string>{
                  "index director_operations_active_turn_idx",
                  "index director_operations_project_turns_idx",
                  "index message_asset_references_message_idx",
                  "index messages_chat_created_idx",
                  "index messages_role_chat_created_idx",
                  "index product_row_outbox_due_idx",
                  "index stage_capability_operations_active_project_idx",
                  "index stage_capability_operations_recovery_idx",
                  "table asset_provenance_anchors",
                  "table chat_archives",
                  "table chat_pins",
                  "table chat_turn_modes",
                  "table chats",
                  "table director_operations",
                  "table first_open_threads",
                  "table message_asset_references",
                  "table message_attachments",
                  "table messages",
                  "table product_row_outbox",
                  "table settings",
                  "table stage_capability_operations",
              }));
    auto columns = column_lists(*db);
    EXPECT_EQ(columns["chats"],
              "id,title,folder_path,folder_filesystem_identity,created_at,updated_at,app_server_thread_id,"
              "project_identity,model_key,reasoning_effort,permission_mode");
    EXPECT_EQ(columns["director_operations"],
              "operation_id,chat_id,state,user_message_id,terminal_message_id,created_at,settled_at,"
              "project_filesystem_identity,ran_on,ran_effort,note,tip,failure_code,turn_kind");
    // A fresh file keeps the two-condition project index.
    EXPECT_EQ(test::query_rows(*db, "SELECT sql FROM sqlite_master WHERE name='director_operations_project_turns_idx'"),
              (std::vector<std::string>{
                  "CREATE INDEX director_operations_project_turns_idx ON director_operations(project_filesystem_identity)"
                  " WHERE state IN ('pending','cancelling') AND user_message_id IS NOT NULL"}));
}

struct MigrationCase {
    const char* fixture;
    const char* error;  // empty: the file reaches version 19
};

const MigrationCase kMigrations[] = {
    {"v0-occupied", "local_database_failed:table chats already exists"},
    {"v9", "local_database_schema_obsolete:9"},
    {"v10", ""},
    {"v12", ""},
    {"v12-two-live-turns", ""},
    {"v15", ""},
    {"v18", ""},
    {"v19", ""},
    {"v20", "local_database_schema_too_new:20"},
    {"v25", "local_database_schema_too_new:25"},
};

TEST(Schema, UpgradesOrRefusesEveryFixture) {
    // Files that passed through versions 13 to 18 end with the three-condition
    // project index; everything else matches a fresh file.
    auto expected = fresh_schema();
    for (auto& row : expected) {
        if (row.starts_with("index|director_operations_project_turns_idx|"))
            row += " AND(turn_kind IS NULL OR turn_kind='build')";
    }
    for (const auto& c : kMigrations) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        auto path = dir / "local-state-v1.sqlite3";
        test::build_fixture(path, c.fixture);
        std::map<std::string, std::vector<std::string>> before;
        std::map<std::string, std::string> columns;
        std::int64_t version_before;
        {
            auto plain = test::open_plain(path);
            columns = column_lists(plain);
            before = rows_of(plain, columns);
            version_before = plain.user_version().value();
        }
        auto db = open_local_state_db(path);
        if (*c.error != '\0') {
            ASSERT_FALSE(db.has_value());
            EXPECT_EQ(db.error(), c.error);
            auto plain = test::open_plain(path);
            EXPECT_EQ(plain.user_version().value(), version_before);
            EXPECT_EQ(rows_of(plain, columns), before);
            continue;
        }
        ASSERT_TRUE(db.has_value()) << db.error();
        EXPECT_EQ(db->user_version().value(), 19);
        auto schema = test::schema_rows(*db);
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), schema.begin(), schema.end(), std::back_inserter(missing));
        std::set_difference(schema.begin(), schema.end(), expected.begin(), expected.end(), std::back_inserter(extra));
        EXPECT_TRUE(missing.empty() && extra.empty()) << "missing: " << ::testing::PrintToString(missing)
                                                      << "\nextra: " << ::testing::PrintToString(extra);
        EXPECT_EQ(rows_of(*db, columns), before);
    }
}

TEST(Schema, UpgradeFillsProjectIdentityOfEveryTurn) {
    for (const char* fixture : {"v10", "v12-two-live-turns"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        auto path = dir / "db.sqlite3";
        test::build_fixture(path, fixture);
        auto db = open_local_state_db(path);
        ASSERT_TRUE(db.has_value()) << db.error();
        auto unmatched = test::query_rows(
            *db, "SELECT o.operation_id FROM director_operations o JOIN chats c ON c.id = o.chat_id"
                 " WHERE o.project_filesystem_identity IS NOT c.folder_filesystem_identity");
        EXPECT_TRUE(unmatched.empty());
    }
}

TEST(Schema, UpgradeAddsOnlyTheMissingChatColumn) {
    TempDir dir;
    auto path = dir / "db.sqlite3";
    test::build_fixture(path, "v15");
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    EXPECT_EQ(test::query_rows(*db, "SELECT model_key, reasoning_effort FROM chats WHERE id='chat-a'"),
              (std::vector<std::string>{"gpt-5|∅"}));
}

TEST(Schema, LazyAdditionsRepeatWithoutChange) {
    TempDir dir;
    auto path = dir / "db.sqlite3";
    test::build_fixture(path, "v18");
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    auto once = test::schema_rows(*db);
    ASSERT_TRUE(ensure_lazy_schema(*db).has_value());
    ASSERT_TRUE(ensure_lazy_schema(*db).has_value());
    EXPECT_EQ(test::schema_rows(*db), once);
}

TEST(Schema, TableChecksRefuseBadAssetReferences) {
    TempDir dir;
    auto db = open_local_state_db(dir / "db.sqlite3");
    ASSERT_TRUE(db.has_value()) << db.error();
    const std::string digest(64, 'c');
    ASSERT_TRUE(db->exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at)"
                         " VALUES('c','t','/g','unix-v1:1:2','2024-01-01T00:00:00+00:00','2024-01-01T00:00:00+00:00');"
                         "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES('m','c','user','hi','x');"
                         "INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at)"
                         " VALUES('op','c','pending','m','x');"));
    struct Bad { std::string sha, reference, name, path; };
    const Bad bad[] = {
        {std::string(64, 'C'), "asset_" + std::string(64, 'C'), "a.png", "res://a.png"},
        {digest, "asset_other", "a.png", "res://a.png"},
        {digest, "asset_" + digest, "", "res://a.png"},
        {digest, "asset_" + digest, "a.png", "user://a.png"},
    };
    for (const auto& b : bad) {
        auto changed = sql::execute(*db,
                                    "INSERT INTO message_asset_references VALUES ('op','m',0,?1,?2,?3,?4,0)",
                                    b.reference, b.sha, b.name, b.path);
        EXPECT_FALSE(changed.has_value()) << b.reference << " " << b.name << " " << b.path;
    }
    auto good = sql::execute(*db, "INSERT INTO message_asset_references VALUES ('op','m',0,?1,?2,'a.png','res://a.png',0)",
                             "asset_" + digest, digest);
    EXPECT_TRUE(good.has_value()) << good.error();
}

TEST(Schema, OneLiveTurnPerChatButNotPerFolder) {
    TempDir dir;
    auto db = open_local_state_db(dir / "db.sqlite3");
    ASSERT_TRUE(db.has_value()) << db.error();
    ASSERT_TRUE(db->exec(
        "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) VALUES"
        " ('a','t','/g','unix-v1:1:2','x','x'), ('b','t','/g','unix-v1:1:2','x','x');"
        "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES('ma','a','user','hi','x'),('mb','b','user','hi','x');"
        "INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at,project_filesystem_identity)"
        " VALUES('op1','a','pending','ma','x','unix-v1:1:2');"));
    auto same_chat = db->exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at)"
                              " VALUES('op2','a','cancelling','ma','x')");
    ASSERT_FALSE(same_chat.has_value());
    EXPECT_EQ(same_chat.error(), "local_database_failed:UNIQUE constraint failed: director_operations.chat_id");
    auto other_chat = db->exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at,"
                               "project_filesystem_identity) VALUES('op3','b','pending','mb','x','unix-v1:1:2')");
    EXPECT_TRUE(other_chat.has_value()) << other_chat.error();
}

TEST(Schema, DeletingAChatRemovesItsRowsButNotStageOperations) {
    TempDir dir;
    auto path = dir / "db.sqlite3";
    test::build_fixture(path, "v12");
    auto db = open_local_state_db(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    ASSERT_TRUE(db->exec("INSERT INTO chat_pins VALUES('chat-b','x'); INSERT INTO chat_archives VALUES('chat-b','x');"
                         "INSERT INTO chat_turn_modes VALUES('chat-b','ask'); DELETE FROM chats WHERE id='chat-b';"));
    for (const char* query : {"SELECT COUNT(*) FROM messages WHERE chat_id='chat-b'",
                              "SELECT COUNT(*) FROM director_operations WHERE chat_id='chat-b'",
                              "SELECT COUNT(*) FROM message_asset_references",
                              "SELECT COUNT(*) FROM chat_pins", "SELECT COUNT(*) FROM chat_archives",
                              "SELECT COUNT(*) FROM chat_turn_modes"})
        EXPECT_EQ(test::query_rows(*db, query), (std::vector<std::string>{"0"})) << query;
    EXPECT_EQ(test::query_rows(*db, "SELECT COUNT(*) FROM stage_capability_operations WHERE chat_id='chat-b'"),
              (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace zembrook
