#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "chats/chat_deletion.hpp"
#include "chats/chat_store.hpp"
#include "chats/commands.hpp"
#include "director/chat_history.hpp"
#include "ipc/commands.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"
#include "support/wait.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

[[maybe_unused]] const bool kChatDeletionCommandsInstalled = install_commands({ipc_commands(), chats_commands()});

// A data folder with chats, each with a message, a pin, a context file and a
// session folder holding a nested file.
class Deletion : public ::testing::Test {
protected:
    void SetUp() override {
        data = host.dir().path();
        db_path = host.state().local_db_path();
        game = data / "game";
        fs::create_directory(game);
        auto db = open_local_state_db(db_path).value();
        struct stat st {};
        ASSERT_EQ(::stat(game.c_str(), &st), 0);
        for (int i = 0; i < 3; ++i) {
            auto chat = create_chat_record(db, "Chat", game.string(), unix_identity(st.st_dev, st.st_ino), std::nullopt)
                            .value();
            ASSERT_TRUE(append_chat_message(db, chat.id, "user", "hello", {}).has_value());
            ASSERT_TRUE(set_chat_pin(db, chat.id, true).has_value());
            fs::create_directories(data / "chat-context");
            test::write_file(data / "chat-context" / (chat.id + ".json"), "{}");
            fs::create_directories(data / "codex-app-server-v1" / "sessions" / chat.id / "rollouts");
            test::write_file(data / "codex-app-server-v1" / "sessions" / chat.id / "rollouts" / "a.jsonl", "x");
            ids.push_back(chat.id);
        }
    }
    std::string count(const std::string& sql_text) {
        auto db = open_local_state_db(db_path).value();
        return sql::query_text(db, sql_text).value().value_or("<none>");
    }
    bool history_gone(const std::string& id) {
        return !fs::exists(data / "chat-context" / (id + ".json")) &&
               !fs::exists(data / "codex-app-server-v1" / "sessions" / id);
    }
    Host host;
    fs::path data, db_path, game;
    std::vector<std::string> ids;
};

TEST_F(Deletion, DeletesRowsAndHistoryAndTellsEveryWindow) {
    std::vector<std::string> heard;
    auto sink = event_bus().add_sink([&](std::string_view name, std::string_view payload) {
        if (name == "desktop:chats_deleted") heard.push_back(std::string(payload));
    });
    auto call = host.invoke("delete_chats", R"({"chatIds":[")" + ids[0] + R"(",")" + ids[2] + R"("]})");
    ASSERT_TRUE(call.handled);
    EXPECT_EQ(Host::text_of(call), R"({"schemaVersion":"zembrook.localChatDelete.v1","deletedChatIds":[")" + ids[0] +
                                       R"(",")" + ids[2] + R"("],"historyCleanup":"complete"})");
    event_bus().remove_sink(sink);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], R"({"chatIds":[")" + ids[0] + R"(",")" + ids[2] + R"("]})");
    EXPECT_EQ(count("SELECT group_concat(id) FROM chats"), ids[1]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_pins"), "1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'director-history-cleanup-pending-v1:%'"), "0");
    EXPECT_TRUE(history_gone(ids[0]));
    EXPECT_TRUE(history_gone(ids[2]));
    EXPECT_FALSE(history_gone(ids[1]));
}

TEST_F(Deletion, RefusesBadIdListsBeforeTouchingAnything) {
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "chat_delete_count_invalid"},
        {R"(["chat_a/../b"])", "chat_delete_id_invalid"},
        {R"(["other_1"])", "chat_delete_id_invalid"},
        {R"(["chat_a","chat_a"])", "chat_delete_duplicate"},
    };
    for (const auto& [list, error] : cases) {
        auto call = host.invoke("delete_chats", R"({"chatIds":)" + list + "}");
        EXPECT_EQ(Host::text_of(call), "error: \"" + error + "\"") << list;
    }
    std::string many = "[";
    for (int i = 0; i < 501; ++i) many += (i ? ",\"chat_" : "\"chat_") + std::to_string(i) + "\"";
    auto call = host.invoke("delete_chats", R"({"chatIds":)" + many + "]}");
    EXPECT_EQ(Host::text_of(call), R"(error: "chat_delete_count_invalid")");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chats"), "3");
}

TEST_F(Deletion, ABusyChatIsWaitedForThenItsHistoryIsLeftPending) {
    int asked = 0;
    ChatBusy busy_twice = [&](std::string_view) { return ++asked <= 2; };
    auto answer = delete_chats_body(db_path, data, {ids[0]}, busy_twice, {.busy_limit = 5s, .busy_poll = 1ms}).value();
    EXPECT_EQ(answer.history_cleanup, "pending");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chats"), "2");
    EXPECT_FALSE(history_gone(ids[0]));
    ChatBusy always = [](std::string_view) { return true; };
    EXPECT_EQ(delete_chats_body(db_path, data, {ids[1]}, always, {.busy_limit = 20ms, .busy_poll = 1ms}).error(),
              "local_director_history_maintenance_timeout");
    EXPECT_EQ(count("SELECT COUNT(*) FROM chats"), "2");
    // A live turn row is what keeps a chat busy today.
    EXPECT_FALSE(chat_has_live_turn(db_path, ids[1]));
    {
        auto db = open_local_state_db(db_path).value();
        ASSERT_TRUE(db.exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at) "
                            "VALUES('op','" + ids[1] + "','pending','m','2025-01-01T00:00:00+00:00')")
                        .has_value());
    }
    EXPECT_TRUE(chat_has_live_turn(db_path, ids[1]));
    // Start-up finishes the pending clean-up of the first chat only.
    ASSERT_TRUE(director::recover_director_history(db_path, data).has_value());
    EXPECT_TRUE(history_gone(ids[0]));
    EXPECT_FALSE(history_gone(ids[1]));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'director-history-cleanup-pending-v1:%'"), "0");
}

TEST_F(Deletion, HeldLockLeavesTheHistoryPendingAfterItsDeadline) {
    auto history = director::open_director_history_folder(data).value();
    auto held = director::acquire_director_history_lock(history).value();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(director::acquire_director_history_lock(history, {.deadline = 30ms, .retry = 5ms}).error(),
              "local_director_history_lock_busy");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    ChatBusy idle = [](std::string_view) { return false; };
    auto answer =
        delete_chats_body(db_path, data, {ids[0]}, idle, {.lock = {.deadline = 20ms, .retry = 5ms}}).value();
    EXPECT_EQ(answer.history_cleanup, "pending");
    EXPECT_EQ(count("SELECT value FROM settings WHERE key='director-history-cleanup-pending-v1:chat:" + ids[0] + "'"),
              ids[0]);
    held = UniqueFd();  // released
    ASSERT_TRUE(director::recover_director_history(db_path, data).has_value());
    EXPECT_TRUE(history_gone(ids[0]));
}

TEST_F(Deletion, LockFileIsReusedAndMustBePrivate) {
    auto history = director::open_director_history_folder(data).value();
    { auto lock = director::acquire_director_history_lock(history).value(); }
    fs::path lock_file = data / "codex-app-server-v1" / ".director-history-lifecycle.lock";
    struct stat first {};
    ASSERT_EQ(::stat(lock_file.c_str(), &first), 0);
    EXPECT_EQ(first.st_mode & 0777, 0600u);
    { auto lock = director::acquire_director_history_lock(history).value(); }
    struct stat second {};
    ASSERT_EQ(::stat(lock_file.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    ASSERT_EQ(::chmod(lock_file.c_str(), 0644), 0);
    auto refused = director::acquire_director_history_lock(history);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("local_director_history_lock_invalid:")) << refused.error();
    fs::remove(lock_file);
    fs::create_symlink(data / "elsewhere", lock_file);
    refused = director::acquire_director_history_lock(history);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("local_director_history_lock_invalid:")) << refused.error();
}

// The deleting process is killed after its transaction committed while it
// waits for the history lock; the next start finds the rows gone, the
// folders marked, and finishes the clean-up.
TEST_F(Deletion, KilledBetweenCommitAndCleanUpThenStartUp) {
    auto history = director::open_director_history_folder(data).value();
    auto held = director::acquire_director_history_lock(history).value();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ChatBusy idle = [](std::string_view) { return false; };
        auto answer = delete_chats_body(db_path, data, {ids[0], ids[1]}, idle, {.lock = {.deadline = 60s}});
        ::_exit(answer ? 0 : 1);
    }
    bool committed = test::wait_until([&] { return count("SELECT COUNT(*) FROM chats") == "1"; }, 20s);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(committed);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(history_gone(ids[0]));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'director-history-cleanup-pending-v1:chat:%'"), "2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), "1");
    held = UniqueFd();
    ASSERT_TRUE(director::recover_director_history(db_path, data).has_value());
    EXPECT_TRUE(history_gone(ids[0]));
    EXPECT_TRUE(history_gone(ids[1]));
    EXPECT_FALSE(history_gone(ids[2]));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key LIKE 'director-history-cleanup-pending-v1:%'"), "0");
    // A second start has nothing left to do and still succeeds.
    EXPECT_TRUE(director::recover_director_history(db_path, data).has_value());
}

}  // namespace
}  // namespace zembrook::ipc::testing
