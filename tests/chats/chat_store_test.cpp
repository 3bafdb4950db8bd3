#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "chats/chat_store.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

FilesystemIdentity identity_of(const fs::path& folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
    return unix_identity(st.st_dev, st.st_ino);
}

class ChatStore : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir / "game";
        fs::create_directory(game);
        db = open_local_state_db(dir / "local.sqlite3").value();
        chat = create_chat_record(db, "Game", game.string(), identity_of(game), std::nullopt).value();
    }
    void exec(const std::string& sql_text) { ASSERT_TRUE(db.exec(sql_text).has_value()) << sql_text; }
    std::string text(const std::string& sql_text) {
        auto value = sql::query_text(db, sql_text).value();
        return value ? *value : "<none>";
    }
    test::TempDir dir;
    fs::path game;
    sql::Connection db;
    ChatRecord chat;
};

TEST_F(ChatStore, TitlesAreTrimmedAndCutOnACharacterBoundary) {
    struct Case {
        std::string given;
        std::string stored;  // empty: refused
    };
    std::string euro_at_159 = std::string(158, 'a') + "\xE2\x82\xAC";  // bytes 159 to 161
    const Case cases[] = {
        {std::string(200, 'x'), std::string(160, 'x')},
        {euro_at_159, std::string(158, 'a')},
        {"  Space Game \n", "Space Game"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        auto made = create_chat_record(db, c.given, game.string(), identity_of(game), std::nullopt);
        if (c.stored.empty()) {
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error(), "chat_title_invalid");
            continue;
        }
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(made->title, c.stored);
        EXPECT_EQ(made->created_at, made->updated_at);
        EXPECT_TRUE(made->id.starts_with("chat_") && made->id.size() == 41) << made->id;
    }
}

TEST_F(ChatStore, NewChatsTakeOnlyTheThreeDefaultPermissionModes) {
    const std::pair<const char*, const char*> cases[] = {
        {"edits", "edits"}, {"ask", "ask"}, {"plan", "plan"}, {"edit", nullptr}, {"full", nullptr}};
    for (auto [setting, expected] : cases) {
        ASSERT_TRUE(sql::execute(db, "INSERT OR REPLACE INTO settings(key,value) VALUES('developer.permission_mode',?1)",
                                 setting)
                        .has_value());
        auto made = create_chat_record(db, "t", game.string(), identity_of(game), "zbp_project-1").value();
        EXPECT_EQ(made.permission_mode, expected ? std::optional<std::string>(expected) : std::nullopt) << setting;
        EXPECT_EQ(made.project_identity, "zbp_project-1");
    }
    // The JSON form keeps the empty members as null.
    auto fresh = codec::write(load_checked_chat(db, chat.id).value().value());
    EXPECT_NE(fresh.find(R"("appServerThreadId":null,"projectIdentity":null,"modelKey":null,)"
                         R"("reasoningEffort":null,"permissionMode":null})"),
              std::string::npos)
        << fresh;
}

TEST_F(ChatStore, OneCallsMessagesAreDatedApartAndReadBackInOrder) {
    std::vector<std::string> contents;
    for (int i = 0; i < 30; ++i) contents.push_back("  message " + std::to_string(i) + "\n");
    auto stored = insert_chat_messages(db, chat.id, "assistant", contents, {}).value();
    ASSERT_EQ(stored.size(), 30u);
    auto loaded = load_chat_messages(db, chat.id).value();
    ASSERT_EQ(loaded.size(), 30u);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].content, "message " + std::to_string(i));
        if (i > 0) {
            EXPECT_LT(loaded[i - 1].created_at, loaded[i].created_at);
        }
    }
    EXPECT_EQ(text("SELECT updated_at FROM chats WHERE id='" + chat.id + "'"), stored.back().created_at);
    auto peek = peek_chat_body(dir / "local.sqlite3", chat.id).value();
    EXPECT_EQ((*peek.find("messages")->as_array())[0].find("content")->as_string()[0], "message 29");
}

TEST_F(ChatStore, MessagesAreCheckedBeforeAnythingIsWritten) {
    std::vector<NewMessageAttachment> nine(9, NewMessageAttachment{"image", "a.png", std::string(64, 'a'), 3});
    std::vector<NewMessageAttachment> one(1, nine[0]);
    struct Case {
        const char* name;
        std::string chat_id;
        std::string role;
        std::vector<std::string> contents;
        std::vector<NewMessageAttachment> attachments;
        const char* error;  // nullptr: stored
    };
    const Case cases[] = {
        {"longest", chat.id, "user", {"  " + std::string(200000, 'x') + "\n"}, {}, nullptr},
        {"one byte too long", chat.id, "user", {std::string(200001, 'x')}, {}, "message_content_invalid"},
        {"only white space", chat.id, "user", {" \n\t "}, {}, "message_content_invalid"},
        {"unknown role", chat.id, "tool", {"hi"}, {}, "message_role_invalid"},
        {"nine attachments", chat.id, "user", {"hi"}, nine, "director_attachment_too_many"},
        {"attachment on a reply", chat.id, "assistant", {"hi"}, one, "message_role_invalid"},
        {"attachment on two messages", chat.id, "user", {"a", "b"}, one, "message_role_invalid"},
        {"one of two empty", chat.id, "user", {"a", " "}, {}, "message_content_invalid"},
        {"no such chat", "chat_gone", "user", {"hi"}, {}, "chat_not_found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before = text("SELECT COUNT(*) FROM messages");
        auto stored = insert_chat_messages(db, c.chat_id, c.role, c.contents, c.attachments);
        if (!c.error) {
            ASSERT_TRUE(stored.has_value()) << stored.error();
            EXPECT_EQ(stored->front().content.size(), 200000u);
            continue;
        }
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), c.error);
        EXPECT_EQ(text("SELECT COUNT(*) FROM messages"), before);
    }
}

TEST_F(ChatStore, TranscriptCarriesAttachmentsReferencesAndTurnFacts) {
    auto user = append_chat_message(db, chat.id, "user", "make it rain",
                                    {{"image", "sky.png", std::string(64, 'b'), 1234}})
                    .value();
    auto reply = append_chat_message(db, chat.id, "assistant", "done", {}).value();
    auto later = append_chat_message(db, chat.id, "assistant", "after", {}).value();
    std::string digest(64, 'c');
    exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,terminal_message_id,created_at,"
         "settled_at,ran_on,ran_effort,note,tip,turn_kind) VALUES('op1','" + chat.id + "','completed','" + user.id +
         "','" + reply.id + "','2025-01-01T00:00:00+00:00','2025-01-01T00:01:00+00:00','codex',NULL,"
         "'{\"title\":\"Rain\",\"body\":\"Particles\",\"extra\":1}','{\"headline\":\" \",\"body\":\"b\"}','ask')");
    exec("INSERT INTO message_asset_references(operation_id,message_id,ordinal,reference_id,sha256,display_name,"
         "project_path,already_present) VALUES('op1','" + reply.id + "',0,'asset_" + digest + "','" + digest +
         "','Rain drop','res://assets/rain.png',1)");
    exec("UPDATE messages SET revision=-3 WHERE id='" + later.id + "'");
    auto messages = load_chat_messages(db, chat.id).value();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(codec::write(messages[0]),
              R"({"id":")" + user.id + R"(","chatId":")" + chat.id + R"(","role":"user","content":"make it rain",)"
              R"("createdAt":")" + user.created_at + R"(","revision":0,"attachments":[{"kind":"image",)"
              R"("displayName":"sky.png","byteLength":1234,"sha256":")" + std::string(64, 'b') + R"("}]})");
    EXPECT_EQ(codec::write(messages[1]),
              R"({"id":")" + reply.id + R"(","chatId":")" + chat.id + R"(","role":"assistant","content":"done",)"
              R"("createdAt":")" + reply.created_at + R"(","revision":0,"assetReferences":[{"referenceId":"asset_)" +
              digest + R"(","sha256":")" + digest + R"(","displayName":"Rain drop","projectPath":"res://assets/rain.png",)"
              R"("alreadyPresent":true}],"turn":{"startedAt":"2025-01-01T00:00:00+00:00",)"
              R"("settledAt":"2025-01-01T00:01:00+00:00","ranOn":"codex","ask":true},)"
              R"("note":{"body":"Particles","extra":1,"title":"Rain"}})");
    EXPECT_EQ(messages[2].revision, 0u);
    EXPECT_FALSE(messages[2].turn.has_value());
}

TEST_F(ChatStore, MessagesAfterSkipTheCursorAndWhatIsHeldAtItsRevision) {
    auto stored = insert_chat_messages(db, chat.id, "user", {"a", "b", "c", "d"}, {}).value();
    auto ids = [](const std::vector<ChatMessage>& messages) {
        std::string out;
        for (const auto& m : messages) out += m.content;
        return out;
    };
    std::map<std::string, std::uint64_t> known{{stored[2].id, 0}};
    EXPECT_EQ(ids(load_chat_messages_after(db, chat.id, stored[0].id, known).value()), "bd");
    exec("UPDATE messages SET revision=1 WHERE id='" + stored[2].id + "'");
    EXPECT_EQ(ids(load_chat_messages_after(db, chat.id, stored[0].id, known).value()), "bcd");
    // A revised message at or before the cursor never comes back.
    EXPECT_EQ(ids(load_chat_messages_after(db, chat.id, stored[2].id, {}).value()), "d");
    // A cursor of another chat, or none, admits the whole transcript less what is held.
    EXPECT_EQ(ids(load_chat_messages_after(db, chat.id, "msg_elsewhere", known).value()), "abcd");
    EXPECT_EQ(ids(load_chat_messages_after(db, chat.id, std::nullopt, {{stored[3].id, 0}}).value()), "abc");
}

TEST_F(ChatStore, PeekShowsTheNewestEightCutAndTheLiveTurn) {
    auto empty = peek_chat_body(dir / "local.sqlite3", chat.id).value();
    EXPECT_EQ(empty.dump(), R"({"liveOperationId":null,"messages":[]})");
    std::string long_text;
    for (int i = 0; i < 20000; ++i) long_text += "\xC3\xA9";  // 20000 two-byte characters
    std::vector<std::string> contents{"m0", long_text};
    for (int i = 1; i <= 7; ++i) contents.push_back("m" + std::to_string(i));
    auto stored = insert_chat_messages(db, chat.id, "user", contents, {}).value();
    exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at) VALUES('op1','" +
         chat.id + "','cancelling','" + stored.back().id + "','2025-01-01T00:00:00+00:00')");
    auto peek = peek_chat_body(dir / "local.sqlite3", chat.id).value();
    EXPECT_EQ(peek.find("liveOperationId")->as_string()[0], "op1");
    const auto& messages = *peek.find("messages")->as_array();
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages.front().dump(), R"({"content":"m7","role":"user"})");
    const std::string& cut = *messages.back().find("content")->as_string();
    EXPECT_EQ(cut.size(), 2u * kPeekContentChars);
    EXPECT_EQ(cut, long_text.substr(0, 2 * kPeekContentChars));
}

TEST_F(ChatStore, ProjectIdentityIsClearedOnlyWithoutALiveTurnOnTheFolder) {
    auto other = create_chat_record(db, "Other", game.string(), identity_of(game), "zbp_project-1").value();
    exec("UPDATE chats SET project_identity='zbp_project-1'");
    auto user = append_chat_message(db, other.id, "user", "go", {}).value();
    exec("INSERT INTO director_operations(operation_id,chat_id,state,user_message_id,created_at) VALUES('op1','" +
         other.id + "','cancelling','" + user.id + "','2025-01-01T00:00:00+00:00')");
    EXPECT_EQ(clear_folder_project_identity(db, chat.id).value(), 0);
    exec("UPDATE director_operations SET state='cancelled'");
    EXPECT_EQ(clear_folder_project_identity(db, chat.id).value(), 2);
    EXPECT_EQ(clear_folder_project_identity(db, "chat_missing").value(), 0);
    EXPECT_EQ(adopt_folder_project_identity(db, chat.id, "zbp_again-1").value(), 2);
    EXPECT_EQ(adopt_folder_project_identity(db, chat.id, std::string(201, 'x')).error(), "project_identity_invalid");
    EXPECT_EQ(adopt_folder_project_identity(db, chat.id, "  ").error(), "project_identity_invalid");
}

TEST(MarkProjectFolderMissing, MarksOnlyAFolderThatIsGone) {
    test::TempDir dir;
    fs::create_directory(dir / "here");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"boom", (dir / "gone").string(), "project_folder_missing:boom"},
        {"project_folder_missing:x", (dir / "gone").string(), "project_folder_missing:x"},
        {"boom", (dir / "here").string(), "boom"},
        {"boom", (dir / "dangling").string(), "boom"},
    };
    for (const auto& [text, folder, expected] : cases) EXPECT_EQ(mark_project_folder_missing(folder, text), expected);
}

TEST(ParseTurnKind, TrimsAndRefusesOtherWords) {
    EXPECT_EQ(parse_turn_kind(" video ").value(), TurnKind::video);
    EXPECT_EQ(parse_turn_kind(std::nullopt).value(), TurnKind::build);
    EXPECT_EQ(parse_turn_kind("  ").value(), TurnKind::build);
    EXPECT_EQ(parse_turn_kind("Video").error(), "director_turn_kind_invalid");
}

}  // namespace
}  // namespace zembrook
