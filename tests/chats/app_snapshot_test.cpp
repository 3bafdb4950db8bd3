#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "base/app_version.hpp"
#include "chats/app_snapshot.hpp"
#include "chats/commands.hpp"
#include "ipc/commands.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kAppSnapshotCommandsInstalled = install_commands({ipc_commands(), chats_commands()});

std::string identity_key_of(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "unix-v1:0:0";
    return format_file_identity_key(unix_identity(st.st_dev, st.st_ino));
}

std::string key(std::uint64_t inode) { return format_file_identity_key(unix_identity(1, inode)); }

// Step times vary from run to run; their names do not.
std::string steady(std::string answer) {
    static const std::regex step_time(R"(("readSteps":\{[^}]*))");
    std::smatch found;
    if (!std::regex_search(answer, found, step_time)) return answer;
    std::string steps = std::regex_replace(found.str(), std::regex(R"(:\d+)"), ":0");
    return answer.replace(found.position(), found.length(), steps);
}

std::string chat_json(const std::string& id, const std::string& title, const std::string& folder,
                      const std::string& identity, const std::string& at) {
    return R"({"id":")" + id + R"(","title":")" + title + R"(","folderPath":")" + folder +
           R"(","folderFilesystemIdentity":")" + identity + R"(","createdAt":")" + at + R"(","updatedAt":")" + at +
           R"(","appServerThreadId":null,"projectIdentity":null,"modelKey":null,"reasoningEffort":null,)"
           R"("permissionMode":null})";
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        game = host.dir() / "game";
        fs::create_directory(game);
        db = open_local_state_db(host.state().local_db_path()).value();
    }
    void exec(const std::string& sql_text) { ASSERT_TRUE(db.exec(sql_text).has_value()) << sql_text; }
    void add_chat(const std::string& id, const std::string& title, const std::string& folder,
                  const std::string& identity, const std::string& at) {
        exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) VALUES('" + id +
             "','" + title + "','" + folder + "','" + identity + "','" + at + "','" + at + "')");
    }
    void add_turn(const std::string& op, const std::string& chat, const std::string& state, const std::string& kind,
                  const std::string& at, const std::string& failure = "NULL") {
        exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at,settled_at,"
             "turn_kind,failure_code) VALUES('" + op + "','" + chat + "','" + state + "','msg_" + op + "','" + at +
             "'," + (state == "pending" ? "NULL" : "'" + at + "'") + "," + kind + "," + failure + ")");
    }
    void live_file(const std::string& op, const std::string& text) {
        fs::create_directories(host.dir() / "director-turn-live-v1");
        test::write_file(host.dir() / "director-turn-live-v1" / (op + ".json"), text);
    }
    std::string run(const std::string& payload) {
        auto call = host.invoke("app_snapshot", payload);
        EXPECT_TRUE(call.handled);
        return steady(Host::text_of(call));
    }
    Host host;
    fs::path game;
    sql::Connection db;
};

TEST_F(Snapshot, AFreshDataFolderAnswersTheEmptySnapshot) {
    EXPECT_FALSE(first_full_snapshot_served());
    EXPECT_EQ(run("{}"),
              R"({"schemaVersion":19,"version":")" + std::string(kAppVersion) +
                  R"(","chats":[],"activeChat":null,"messages":[],"authenticated":false,)"
                  R"("activeChatFolderStatus":null,"activeChatCapability":null,"activeChatRepairable":null,)"
                  R"("activeChatPlayable":null,"activeChatUnbuilt":null,"activeChatDirectorEnabled":null,)"
                  R"("assetRights":{"state":"clear","unresolvedCount":0},"activeProjectRead":true,)"
                  R"("readSteps":{"chats":0,"renumber":0,"turns":0},"hostMode":"app-window","hostChatId":null,)"
                  R"("chatHost":null,"activeChatLiveOperationId":null,"activeChatSetAside":[],)"
                  R"("ownAiUsage":{"claude":null,"chatgpt":null},"chatTurnFailures":[],"chatLastAskedAt":{},)"
                  R"("chatPinnedAt":{},"chatArchivedAt":{},"chatsAsking":[],"chatsAskingAgents":{},)"
                  R"("chatsRunningAgents":{},"agentHolds":{},"agentRuns":{},"agentOverwrites":{},"chatsOnAsk":[],)"
                  R"("chatsBuilding":[]})");
    EXPECT_TRUE(first_full_snapshot_served());
}

TEST_F(Snapshot, FullReadOverPinsFailuresAndRunningTurns) {
    const std::string folder = game.string();
    const std::string identity = identity_key_of(game);
    add_chat("chat_a", "Alpha", folder, identity, "2025-01-05T00:00:00+00:00");
    add_chat("chat_b", "Beta", "/gone/b", key(2), "2025-01-04T00:00:00+00:00");
    add_chat("chat_c", "Gamma", "/gone/c", key(3), "2025-01-03T00:00:00+00:00");
    add_chat("chat_d", "Delta", "/gone/d", key(4), "2025-01-02T00:00:00+00:00");
    add_chat("chat_e", "Eps", "/gone/e", key(5), "2025-01-01T00:00:00+00:00");
    exec("INSERT INTO messages(id,chat_id,role,content,created_at) VALUES"
         "('msg_a1','chat_a','user','hello','2025-01-05T00:00:00+00:00'),"
         "('msg_a2','chat_a','assistant','hi','2025-01-05T00:00:01+00:00'),"
         "('msg_b2','chat_b','user','fix it','2025-01-04T00:00:00+00:00')");
    // Running turns: an unreadable live state (a), asking with a name and
    // three agents (c), asking without a usable name (d), settled (e).
    add_turn("a", "chat_a", "pending", "'build'", "2025-01-05T00:00:02+00:00");
    add_turn("b1", "chat_b", "cancelled", "NULL", "2025-01-04T00:00:01+00:00", "'old_failure'");
    add_turn("b2", "chat_b", "cancelled", "NULL", "2025-01-04T00:00:02+00:00", "'director_unavailable'");
    add_turn("c0", "chat_c", "cancelled", "NULL", "2025-01-03T00:00:01+00:00", "'earlier_failure'");
    add_turn("c", "chat_c", "pending", "'ask'", "2025-01-03T00:00:02+00:00");
    add_turn("d", "chat_d", "cancelling", "NULL", "2025-01-02T00:00:02+00:00");
    add_turn("e", "chat_e", "pending", "'video'", "2025-01-01T00:00:02+00:00");
    live_file("a", "{not json");
    live_file("c", R"({"atMs":1,"silence":{"askOpenForMs":5},"askingAgent":"Level designer","runningAgents":3})");
    live_file("d", R"({"atMs":1,"silence":{"askOpenForMs":5},"askingAgent":"bad\u0007name"})");
    live_file("e", R"({"atMs":1,"settled":true,"silence":{"askOpenForMs":5},"runningAgents":2})");
    exec("UPDATE director_operations SET user_message_id='msg_b2' WHERE operation_id='b2'");
    exec("INSERT INTO chat_pins(chat_id,pinned_at) VALUES('chat_b','2025-02-01T00:00:00+00:00')");
    exec("INSERT INTO chat_archives(chat_id,archived_at) VALUES('chat_b','2025-02-02T00:00:00+00:00')");
    exec("INSERT INTO chat_turn_modes(chat_id,mode) VALUES('chat_c','ask')");
    exec("INSERT INTO settings(key,value) VALUES('own_ai_usage_claude','{\"used\":3}'),"
         "('own_ai_usage_chatgpt','not json')");

    std::string chats = chat_json("chat_a", "Alpha", folder, identity, "2025-01-05T00:00:00+00:00") + "," +
                        chat_json("chat_b", "Beta", "/gone/b", key(2), "2025-01-04T00:00:00+00:00") + "," +
                        chat_json("chat_c", "Gamma", "/gone/c", key(3), "2025-01-03T00:00:00+00:00") + "," +
                        chat_json("chat_d", "Delta", "/gone/d", key(4), "2025-01-02T00:00:00+00:00") + "," +
                        chat_json("chat_e", "Eps", "/gone/e", key(5), "2025-01-01T00:00:00+00:00");
    EXPECT_EQ(
        run(R"({"chatId":null})"),
        R"({"schemaVersion":19,"version":")" + std::string(kAppVersion) + R"(","chats":[)" + chats +
            R"(],"activeChat":)" + chat_json("chat_a", "Alpha", folder, identity, "2025-01-05T00:00:00+00:00") +
            R"(,"messages":[{"id":"msg_a1","chatId":"chat_a","role":"user","content":"hello",)"
            R"("createdAt":"2025-01-05T00:00:00+00:00","revision":0},{"id":"msg_a2","chatId":"chat_a",)"
            R"("role":"assistant","content":"hi","createdAt":"2025-01-05T00:00:01+00:00","revision":0}],)"
            R"("authenticated":false,"activeChatFolderStatus":"ok","activeChatCapability":null,)"
            R"("activeChatRepairable":false,"activeChatPlayable":null,"activeChatUnbuilt":null,)"
            R"("activeChatDirectorEnabled":null,"assetRights":{"state":"clear","unresolvedCount":0},)"
            R"("activeProjectRead":true,"readSteps":{"chats":0,"contract":0,"folder":0,"open":0,"recovery":0,)"
            R"("renumber":0,"repairable":0,"rights":0,"turns":0},"hostMode":"app-window","hostChatId":null,)"
            R"("chatHost":null,"activeChatLiveOperationId":"a","activeChatSetAside":[],)"
            R"("ownAiUsage":{"claude":{"used":3},"chatgpt":null},"chatTurnFailures":[{"chatId":"chat_b",)"
            R"("operationId":"b2","code":"director_unavailable","text":"fix it",)"
            R"("failedAt":"2025-01-04T00:00:02+00:00"}],"chatLastAskedAt":{"chat_a":"2025-01-05T00:00:00+00:00",)"
            R"("chat_b":"2025-01-04T00:00:00+00:00"},"chatPinnedAt":{"chat_b":"2025-02-01T00:00:00+00:00"},)"
            R"("chatArchivedAt":{"chat_b":"2025-02-02T00:00:00+00:00"},"chatsAsking":["chat_c","chat_d"],)"
            R"("chatsAskingAgents":{"chat_c":"Level designer"},"chatsRunningAgents":{"chat_c":3},"agentHolds":{},)"
            R"("agentRuns":{},"agentOverwrites":{},"chatsOnAsk":["chat_c"],"chatsBuilding":["chat_a","chat_d"]})");
}

TEST_F(Snapshot, FolderStatusFollowsTheFolderOnDisk) {
    enum class Disk { kept, removed, replaced };
    struct Case {
        const char* name;
        Disk disk;
        const char* status;
        const char* repairable;
    };
    const Case cases[] = {
        {"present", Disk::kept, R"("activeChatFolderStatus":"ok")", R"("activeChatRepairable":false)"},
        {"gone", Disk::removed, R"("activeChatFolderStatus":"missing")", R"("activeChatRepairable":null)"},
        {"replaced", Disk::replaced, R"("activeChatFolderStatus":"identity_changed")", R"("activeChatRepairable":null)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = host.dir() / ("game" + std::to_string(++n));
        fs::create_directory(folder);
        std::string id = "chat_" + std::to_string(n);
        add_chat(id, "T", folder.string(), identity_key_of(folder), "2025-01-0" + std::to_string(n) + "T00:00:00+00:00");
        if (c.disk == Disk::removed) fs::remove(folder);
        if (c.disk == Disk::replaced) {
            fs::rename(folder, host.dir() / ("aside" + std::to_string(n)));
            fs::create_directory(folder);
        }
        std::string answer = run(R"({"chatId":")" + id + R"("})");
        EXPECT_NE(answer.find(c.status), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.repairable), std::string::npos) << answer;
        EXPECT_NE(answer.find(R"("assetRights":{"state":"clear","unresolvedCount":0})"), std::string::npos);
        bool rights_step = answer.find(R"("rights":)") != std::string::npos;
        EXPECT_EQ(rights_step, c.disk == Disk::kept);
    }
}

TEST_F(Snapshot, CheapPollsSkipTheFolderAndFollowTheCursor) {
    const bool marked_before = first_full_snapshot_served();  // false when the case runs alone, as under CTest
    add_chat("chat_a", "Alpha", game.string(), identity_key_of(game), "2025-01-02T00:00:00+00:00");
    add_chat("chat_b", "Beta", game.string(), identity_key_of(game), "2025-01-01T00:00:00+00:00");
    exec("INSERT INTO messages(id,chat_id,role,content,created_at,revision) VALUES"
         "('msg_1','chat_b','user','one','2025-01-01T00:00:00+00:00',0),"
         "('msg_2','chat_b','assistant','two','2025-01-01T00:00:01+00:00',2),"
         "('msg_3','chat_b','assistant','three','2025-01-01T00:00:02+00:00',0)");
    std::string answer = run(R"({"chatId":"chat_b","messagesAfter":["msg_1",[["msg_2",2]]]})");
    EXPECT_NE(answer.find(R"("messages":[{"id":"msg_3")"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("activeProjectRead":false,"readSteps":{"chats":0,"renumber":0,"turns":0})"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find(R"("activeChatFolderStatus":null)"), std::string::npos);
    answer = run(R"({"chatId":"chat_b","chatsOnly":false,"messagesAfter":{"id":"msg_1","known":[{"id":"msg_2","revision":1}]}})");
    EXPECT_NE(answer.find(R"("messages":[{"id":"msg_2")"), std::string::npos) << answer;
    answer = run(R"({"chatsOnly":true,"chatId":"chat_missing"})");
    EXPECT_NE(answer.find(R"("activeChat":{"id":"chat_a")"), std::string::npos) << answer;
    EXPECT_EQ(first_full_snapshot_served(), marked_before);
    EXPECT_TRUE(run(R"({"messagesAfter":{"id":null,"known":[{"id":"msg_2","revision":-1}]}})")
                    .starts_with(R"(error: "invalid args `messagesAfter` for )"));
    EXPECT_TRUE(run(R"({"messagesAfter":{"id":null}})").starts_with(R"(error: "invalid args `messagesAfter` for )"));
}

TEST(AgentNames, OnlyShortPrintableNamesAreShown) {
    EXPECT_TRUE(is_usable_agent_name("Level designer"));
    EXPECT_TRUE(is_usable_agent_name(std::string(480, 'a')));
    EXPECT_FALSE(is_usable_agent_name(std::string(481, 'a')));
    EXPECT_FALSE(is_usable_agent_name(""));
    EXPECT_FALSE(is_usable_agent_name("a\x7f"));
    EXPECT_FALSE(is_usable_agent_name("a\xC2\x85"));  // U+0085
}

}  // namespace
}  // namespace zembrook::ipc::testing
