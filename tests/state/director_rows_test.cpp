#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "base/named_thread.hpp"
#include "state/db_fixtures.hpp"
#include "state/director_rows.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook {
namespace {

using Rows = std::vector<std::string>;

constexpr const char* kOp = "6f1c1b5e-3c1a-4b7e-9d2a-0c1e2f3a4b5c";
const std::string kDigest(64, 'a');
const std::string kOtherDigest(64, 'b');

MessageAssetReference reference(const std::string& digest, const std::string& path, bool present = false) {
    return {"asset_" + digest, digest, "Wheel", path, present};
}

class DirectorRows : public test::LocalDbTest {
protected:
    void SetUp() override {
        add_two_chats();
        auto db = open();
        auto status = db.exec(
            "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES"
            " ('m-user','c1','user','Add a bridge','2024-01-01T00:00:00+00:00'),"
            " ('s1','c1','assistant','draft one','2024-01-01T00:00:01+00:00'),"
            " ('s2','c1','assistant','draft two','2024-01-01T00:00:02+00:00'),"
            " ('s3','c1','assistant','draft three','2024-01-01T00:00:03+00:00');"
            "INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at) VALUES"
            " ('6f1c1b5e-3c1a-4b7e-9d2a-0c1e2f3a4b5c','c1','pending','m-user','2024-01-01T00:00:00+00:00');");
        ASSERT_TRUE(status.has_value()) << status.error();
    }
    void set_state(const char* state) {
        auto db = open();
        ASSERT_TRUE(sql::execute(db, "UPDATE director_operations SET state=?1", state).has_value());
    }
};

TEST_F(DirectorRows, RecordsReferencesOnceAndRefusesADifferentSet) {
    auto db = open();
    std::vector<MessageAssetReference> refs = {reference(kDigest, "res://models/wheel.glb"),
                                               reference(kOtherDigest, "res://models/tyre.glb", true)};
    EXPECT_EQ(record_operation_asset_references(db, "c1", kOp, refs).value(), true);
    EXPECT_EQ(record_operation_asset_references(db, "c1", kOp, refs).value(), false);
    auto stored = rows("SELECT ordinal, message_id, reference_id, project_path, already_present"
                       " FROM message_asset_references ORDER BY ordinal");
    EXPECT_EQ(stored, (Rows{"0|m-user|asset_" + kDigest + "|res://models/wheel.glb|0",
                            "1|m-user|asset_" + kOtherDigest + "|res://models/tyre.glb|1"}));
    for (auto changed : {std::vector{refs[0]}, std::vector{refs[1], refs[0]},
                         std::vector{refs[0], reference(kOtherDigest, "res://models/tyre.glb", false)}}) {
        auto r = record_operation_asset_references(db, "c1", kOp, changed);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "director_asset_reference_set_conflict");
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM message_asset_references"), Rows{"2"});
}

TEST_F(DirectorRows, RefusesMalformedReferencesBeforeTouchingTheStore) {
    auto db = open();
    struct Case { const char* what; std::vector<MessageAssetReference> refs; };
    auto bad_id = reference(kDigest, "res://a.png");
    bad_id.reference_id = "asset_x";
    auto blank_name = reference(kDigest, "res://a.png");
    blank_name.display_name = " \t";
    auto nul_name = reference(kDigest, "res://a.png");
    nul_name.display_name = std::string("a\0b", 3);
    const Case cases[] = {
        {"upper-case digest", {reference(std::string(64, 'A'), "res://a.png")}},
        {"short digest", {reference(std::string(63, 'a'), "res://a.png")}},
        {"id not from digest", {bad_id}},
        {"blank name", {blank_name}},
        {"NUL in name", {nul_name}},
        {"bare scheme", {reference(kDigest, "res://")}},
        {"trailing slash", {reference(kDigest, "res://models/")}},
        {"leading slash", {reference(kDigest, "res:///models/a.png")}},
        {"empty segment", {reference(kDigest, "res://models//a.png")}},
        {"dot segment", {reference(kDigest, "res://models/./a.png")}},
        {"dot-dot segment", {reference(kDigest, "res://../a.png")}},
        {"backslash", {reference(kDigest, "res://models\\a.png")}},
        {"other scheme", {reference(kDigest, "user://a.png")}},
        {"same id twice", {reference(kDigest, "res://a.png"), reference(kDigest, "res://b.png")}},
        {"same path twice", {reference(kDigest, "res://a.png"), reference(kOtherDigest, "res://a.png")}},
    };
    for (const auto& c : cases) {
        auto r = record_operation_asset_references(db, "c1", kOp, c.refs);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_EQ(r.error(), "director_asset_reference_invalid") << c.what;
    }
    struct Refusal { const char* chat; const char* op; std::vector<MessageAssetReference> refs; const char* error; };
    const Refusal refusals[] = {
        {"c1", "6F1C1B5E-3C1A-4B7E-9D2A-0C1E2F3A4B5C", {reference(kDigest, "res://a.png")}, "director_operation_id_invalid"},
        {"c1", kOp, {}, "director_asset_reference_set_empty"},
        {"c1", "0f1c1b5e-3c1a-4b7e-9d2a-0c1e2f3a4b5c", {reference(kDigest, "res://a.png")}, "director_operation_not_found"},
        {"c2", kOp, {reference(kDigest, "res://a.png")}, "director_operation_chat_mismatch"},
    };
    for (const auto& c : refusals) {
        auto r = record_operation_asset_references(db, c.chat, c.op, c.refs);
        ASSERT_FALSE(r.has_value()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM message_asset_references"), Rows{"0"});
}

TEST_F(DirectorRows, ReferencesNeedAPendingTurnWithItsUserMessage) {
    std::vector<MessageAssetReference> refs = {reference(kDigest, "res://a.png")};
    struct Case { const char* setup; const char* error; };
    const Case cases[] = {
        {"UPDATE director_operations SET state='completed'", "director_operation_state_invalid"},
        {"UPDATE director_operations SET state='cancelling'", "director_operation_state_invalid"},
        {"UPDATE director_operations SET user_message_id=NULL", "director_operation_user_message_missing"},
        {"UPDATE director_operations SET user_message_id='s1'", "director_operation_user_message_missing"},
        {"UPDATE director_operations SET user_message_id='gone'", "director_operation_user_message_missing"},
    };
    for (const auto& c : cases) {
        auto db = open();
        ASSERT_TRUE(db.exec(std::string("UPDATE director_operations SET state='pending', user_message_id='m-user';") + c.setup)
                        .has_value());
        auto r = record_operation_asset_references(db, "c1", kOp, refs);
        ASSERT_FALSE(r.has_value()) << c.setup;
        EXPECT_EQ(r.error(), c.error) << c.setup;
    }
}

TEST_F(DirectorRows, SettlingRewritesStreamedMessagesAndAddsTheRest) {
    auto db = open();
    auto settled = settle_completed_operation(db, "c1", kOp, {"  Built the bridge. ", "Added ropes.", "Try it now."},
                                              {"s1", "s2"}, "Bridges need ropes", std::nullopt);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_TRUE(*settled);
    EXPECT_EQ(rows("SELECT id, content, revision FROM messages WHERE role='assistant' AND id LIKE 's%' ORDER BY id"),
              (Rows{"s1|Built the bridge.|1", "s2|Added ropes.|1", "s3|draft three|0"}));
    auto added = rows("SELECT m.content, o.terminal_message_id = m.id, o.state, o.note, o.tip,"
                      " CAST(round((julianday(m.created_at) - julianday(o.settled_at)) * 86400000) AS INTEGER),"
                      " c.updated_at = o.settled_at, m.id LIKE 'msg_%'"
                      " FROM messages m, director_operations o, chats c WHERE m.id NOT LIKE 's%' AND m.role='assistant'"
                      " AND c.id='c1'");
    EXPECT_EQ(added, (Rows{"Try it now.|1|completed|Bridges need ropes|∅|2|1|1"}));
}

TEST_F(DirectorRows, SettlingWithFewerTextsRemovesExtraStreamedMessages) {
    auto db = open();
    ASSERT_TRUE(settle_completed_operation(db, "c1", kOp, {"Done."}, {"s1", "s2", "s3"}, std::nullopt, "Tip").value());
    EXPECT_EQ(rows("SELECT id, content, revision FROM messages WHERE role='assistant' ORDER BY id"), (Rows{"s1|Done.|1"}));
    EXPECT_EQ(rows("SELECT terminal_message_id, tip FROM director_operations"), (Rows{"s1|Tip"}));
}

TEST_F(DirectorRows, SettlingAFinishedTurnChangesNothing) {
    struct Case { const char* state; bool answer; };
    for (const Case c : {Case{"cancelling", false}, Case{"cancelled", false}, Case{"completed", true}}) {
        set_state(c.state);
        auto db = open();
        auto before = test::query_rows(db, "SELECT * FROM messages ORDER BY id");
        auto settled = settle_completed_operation(db, "c1", kOp, {"Done."}, {"s1"}, std::nullopt, std::nullopt);
        ASSERT_TRUE(settled.has_value()) << settled.error();
        EXPECT_EQ(*settled, c.answer) << c.state;
        EXPECT_EQ(test::query_rows(db, "SELECT * FROM messages ORDER BY id"), before) << c.state;
        EXPECT_EQ(rows("SELECT state, settled_at FROM director_operations"), Rows{std::string(c.state) + "|∅"});
    }
}

TEST_F(DirectorRows, SettlingRefusesAndLeavesNothingBehind) {
    struct Case {
        const char* chat;
        const char* op;
        std::vector<std::string> texts;
        std::vector<std::string> streamed;
        const char* error;
    };
    const Case cases[] = {
        {"c1", kOp, {}, {}, "message_content_invalid"},
        {"c1", kOp, {"ok", " \n "}, {}, "message_content_invalid"},
        {"c1", kOp, {std::string(200001, 'x')}, {}, "message_content_invalid"},
        {"c1", "0f1c1b5e-3c1a-4b7e-9d2a-0c1e2f3a4b5c", {"ok"}, {}, "director_operation_missing"},
        {"c2", kOp, {"ok"}, {}, "director_operation_chat_mismatch"},
        {"c1", kOp, {"one", "two"}, {"s1", "m-user"}, "director_operation_streamed_message_missing"},
    };
    for (const auto& c : cases) {
        auto db = open();
        auto before = test::query_rows(db, "SELECT * FROM messages ORDER BY id");
        auto settled = settle_completed_operation(db, c.chat, c.op, c.texts, c.streamed, std::nullopt, std::nullopt);
        ASSERT_FALSE(settled.has_value()) << c.error;
        EXPECT_EQ(settled.error(), c.error);
        EXPECT_EQ(test::query_rows(db, "SELECT * FROM messages ORDER BY id"), before) << c.error;
        EXPECT_EQ(rows("SELECT state FROM director_operations"), Rows{"pending"});
    }
    auto db = open();
    EXPECT_TRUE(settle_completed_operation(db, "c1", kOp, {std::string(200000, 'x')}, {}, std::nullopt, std::nullopt)
                    .value());
}

TEST_F(DirectorRows, UnknownStoredStateIsRefused) {
    auto db = open();
    // The table check keeps unknown states out; a file written without it
    // could still hold one.
    ASSERT_TRUE(db.exec("PRAGMA ignore_check_constraints=ON; UPDATE director_operations SET state='paused'").has_value());
    auto settled = settle_completed_operation(db, "c1", kOp, {"Done."}, {}, std::nullopt, std::nullopt);
    ASSERT_FALSE(settled.has_value());
    EXPECT_EQ(settled.error(), "director_operation_state_invalid");
}

// Another connection writes while the settle runs: the settle waits for the
// write lock instead of failing after reading a stale state. The settle's
// connection tells when it first found the lock taken, and keeps retrying as
// the store's busy time-out would, so the writer commits only once the
// settle is really waiting.
struct LockWait {
    std::atomic<bool> blocked{false};
    std::chrono::steady_clock::time_point give_up;
};

int retry_until_given_up(void* data, int) {
    auto* wait = static_cast<LockWait*>(data);
    wait->blocked = true;
    if (std::chrono::steady_clock::now() > wait->give_up) return 0;
    sqlite3_sleep(2);
    return 1;
}

TEST_F(DirectorRows, SettlingWaitsForACompetingWriter) {
    auto other = open();
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE; INSERT INTO settings(key,value) VALUES('k','v');").has_value());
    Result<bool> settled = fail("not run");
    LockWait lock_wait{.give_up = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(30))};
    auto worker = spawn_named_thread("settle-test", [&] {
        auto db = open();
        sqlite3_busy_handler(db.handle(), retry_until_given_up, &lock_wait);
        settled = settle_completed_operation(db, "c1", kOp, {"Done."}, {}, std::nullopt, std::nullopt);
    });
    ASSERT_TRUE(worker.has_value());
    EXPECT_TRUE(test::wait_until([&] { return lock_wait.blocked.load(); }, std::chrono::seconds(30)))
        << "the settle never reached the write lock";
    ASSERT_TRUE(other.exec("COMMIT").has_value());
    worker->join();
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_TRUE(*settled);
    EXPECT_EQ(rows("SELECT state FROM director_operations"), Rows{"completed"});
}

TEST(MessageBatch, DatesTextsOneMillisecondApart) {
    SystemTime base{std::chrono::seconds(1714557600) + std::chrono::milliseconds(998)};
    auto records = build_message_batch_records(base, 1, "c1", "user", {"first", "second"},
                                               {{true, "sketch.png", kDigest, 10}, {false, "notes.txt", kOtherDigest, 5}});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].created_at, "2024-05-01T10:00:00.999+00:00");
    EXPECT_EQ(records[1].created_at, "2024-05-01T10:00:01+00:00");
    EXPECT_NE(records[0].id, records[1].id);
    for (const auto& r : records) {
        EXPECT_TRUE(r.id.starts_with("msg_") && r.id.size() == 40) << r.id;
        EXPECT_EQ(r.revision, 0);
        ASSERT_EQ(r.attachments.size(), 2u);
        EXPECT_EQ(r.attachments[0].kind, "image");
        EXPECT_EQ(r.attachments[1].kind, "text");
    }
}

TEST(MessageBatch, StoredTimeStampsUseAsManyDigitsAsNeeded) {
    using namespace std::chrono;
    struct Case { nanoseconds since_epoch; const char* text; };
    const Case cases[] = {
        {seconds(1740821412), "2025-03-01T09:30:12+00:00"},
        {seconds(1740821412) + milliseconds(250), "2025-03-01T09:30:12.250+00:00"},
        {seconds(1740821412) + microseconds(250001), "2025-03-01T09:30:12.250001+00:00"},
        {seconds(1740821412) + nanoseconds(1), "2025-03-01T09:30:12.000000001+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(SystemTime(c.since_epoch)), c.text);
}

// Message rows as the chat readers take them: text columns and an integer
// revision, a negative one read as 0, and the first unreadable column named.
TEST_F(DirectorRows, MessageRowsReadTheirColumnsStrictly) {
    auto db = open();
    ASSERT_TRUE(db.exec("INSERT INTO messages(id,chat_id,role,content,created_at,revision) VALUES"
                        " ('m-neg','c1','user','Hello','2024-01-02T00:00:00+00:00',-3),"
                        " ('m-seven','c1','assistant','Hi','2024-01-02T00:00:01+00:00',7);"));
    struct Case {
        std::string select;  // the columns, in the reader's order
        std::string expected;
    };
    const Case cases[] = {
        {"id,chat_id,role,content,created_at,revision", "m-neg|c1|user|Hello|2024-01-02T00:00:00+00:00|0"},
        {"id,chat_id,role,NULL AS content,created_at,revision",
         "local_database_failed:Invalid column type Null at index: 3, name: content"},
        {"id,chat_id,role,content,created_at,'7' AS revision",
         "local_database_failed:Invalid column type Text at index: 5, name: revision"},
        {"id,chat_id,role,content,created_at,1.5 AS revision",
         "local_database_failed:Invalid column type Real at index: 5, name: revision"},
        {"id,X'00' AS chat_id,role,NULL AS content,created_at,revision",
         "local_database_failed:Invalid column type Blob at index: 1, name: chat_id"},
        {"id,chat_id,role,CAST(X'C328' AS TEXT) AS content,created_at,revision",
         "local_database_failed:Invalid UTF-8 text at index: 3, name: content"},
        {"7 AS id,chat_id,role,content,created_at,revision",
         "local_database_failed:Invalid column type Integer at index: 0, name: id"},
    };
    for (const auto& c : cases) {
        auto statement = db.prepare("SELECT " + c.select + " FROM messages WHERE id='m-neg'").value();
        ASSERT_TRUE(statement.step().value()) << c.select;
        auto read = read_message_row(statement);
        std::string got = read ? read->id + "|" + read->chat_id + "|" + read->role + "|" + read->content + "|" +
                                     read->created_at + "|" + std::to_string(read->revision)
                               : read.error();
        EXPECT_EQ(got, c.expected) << c.select;
        if (read) {
            EXPECT_TRUE(read->attachments.empty());
        }
    }
    auto statement = db.prepare("SELECT id,chat_id,role,content,created_at,revision FROM messages WHERE id='m-seven'")
                         .value();
    ASSERT_TRUE(statement.step().value());
    EXPECT_EQ(read_message_row(statement)->revision, 7);
}

}  // namespace
}  // namespace zembrook
