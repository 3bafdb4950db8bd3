#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chats/chat_folders.hpp"
#include "chats/chat_model.hpp"
#include "chats/commands.hpp"
#include "compat/inspection.hpp"
#include "compat/project_records.hpp"
#include "ipc/commands.hpp"
#include "path_policy/root_handle.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kChatFoldersCommandsInstalled = install_commands({ipc_commands(), chats_commands()});

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        data = host.dir().path();
        db_path = host.state().local_db_path();
        game = data / "game";
        fs::create_directories(game);
        test::write_file(game / "project.godot", "config_version=5\n");
    }
    std::string call(const std::string& command, const std::string& payload) {
        auto c = host.invoke(command, payload);
        EXPECT_TRUE(c.handled) << command;
        return Host::text_of(c);
    }
    ChatRecord chat_of(const std::string& answer) {
        auto chat = codec::read<ChatRecord>(answer);
        EXPECT_TRUE(chat.has_value()) << answer;
        return chat.value_or(ChatRecord{});
    }
    std::string query(const std::string& sql_text) {
        auto db = open_local_state_db(db_path).value();
        return sql::query_text(db, sql_text).value().value_or("<none>");
    }
    Host host;
    fs::path data, db_path, game;
};

TEST_F(Folders, CreatingRefusesFoldersThatCannotHoldAChat) {
    fs::create_directory(data / "empty");
    test::write_file(data / "file.txt", "x");
    const std::pair<fs::path, std::string> cases[] = {
        {data / "empty", R"(error: "project_kind_required")"},
        {data / "file.txt", R"(error: "selected_folder_is_not_directory")"},
    };
    for (const auto& [folder, answer] : cases)
        EXPECT_EQ(call("create_chat", R"({"title":"T","folderPath":")" + folder.string() + R"("})"), answer);
    std::string gone = call("create_chat", R"({"title":"T","folderPath":")" + (data / "gone").string() + R"("})");
    EXPECT_TRUE(gone.starts_with(R"(error: "project_folder_missing:selected_folder_unavailable:)")) << gone;
    EXPECT_EQ(query("SELECT COUNT(*) FROM chats"), "0");
    auto chat = chat_of(call("create_chat", R"({"title":"  My game ","folderPath":")" + game.string() + R"(/"})"));
    EXPECT_EQ(chat.title, "My game");
    EXPECT_EQ(chat.folder_path, fs::canonical(game).string());
}

// A project changed in place keeps its folder's modification time, so only a
// kept card lets a creation pass the folder that is now a Godot 3 project.
TEST_F(Folders, ScanAnswersTheCardAndKeepsItForACreationOnlyUnderACheckId) {
    auto card = call("scan_folder", R"({"folderPath":")" + game.string() + R"(/","checkId":"scan-1"})");
    EXPECT_TRUE(card.starts_with(R"({"schemaVersion":"zembrook.localProjectCompatibilityScan.v2","surface":)")) << card;
    auto scan = codec::read<compat::CompatibilityScan>(card);
    ASSERT_TRUE(scan.has_value()) << card;
    EXPECT_TRUE(scan->godotProject);
    EXPECT_EQ(scan->overall, "supported");
    EXPECT_EQ(card.find("resolvedFolder"), std::string::npos) << card;
    test::write_file(game / "project.godot", "config_version=4\n");
    EXPECT_EQ(chat_of(call("create_chat", R"({"title":"Kept","folderPath":")" + game.string() + R"("})")).title, "Kept");

    const fs::path other = data / "other";
    test::write_file(other / "project.godot", "config_version=5\n");
    call("scan_folder", R"({"folderPath":")" + other.string() + R"(","checkId":null,"reuseOpenScan":null})");
    test::write_file(other / "project.godot", "config_version=4\n");
    EXPECT_EQ(call("create_chat", R"({"title":"T","folderPath":")" + other.string() + R"("})"),
              R"(error: "project_incompatible:engine.config_version")");
    auto again = codec::read<compat::CompatibilityScan>(
        call("scan_folder", R"({"folderPath":")" + other.string() + R"(","reuseOpenScan":true})"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->overall, "blocked");

    std::string gone = call("scan_folder", R"({"folderPath":")" + (data / "gone").string() + R"("})");
    EXPECT_TRUE(gone.starts_with(R"(error: "project_folder_missing:selected_folder_unavailable:)")) << gone;
}

TEST_F(Folders, BindingFindsTheFoldersChatPreferringOneNotArchived) {
    auto first = chat_of(call("bind_project_chat", R"({"title":"First","folderPath":")" + game.string() + R"("})"));
    auto again = chat_of(call("bind_project_chat", R"({"title":"Second","folderPath":")" + game.string() + R"(//"})"));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.title, "First");
    auto newer = chat_of(call("create_chat", R"({"title":"Newer","folderPath":")" + game.string() + R"("})"));
    call("set_chat_archived", R"({"chatId":")" + newer.id + R"(","archived":true})");
    EXPECT_EQ(chat_of(call("bind_project_chat", R"({"title":"x","folderPath":")" + game.string() + R"("})")).id,
              first.id);
    call("set_chat_archived", R"({"chatId":")" + first.id + R"(","archived":true})");
    EXPECT_EQ(chat_of(call("bind_project_chat", R"({"title":"x","folderPath":")" + game.string() + R"("})")).id,
              newer.id);
}

TEST_F(Folders, RelinkFollowsOnlyTheMovedFolderAndMovesItsChatsTogether) {
    auto one = chat_of(call("create_chat", R"({"title":"One","folderPath":")" + game.string() + R"("})"));
    auto two = chat_of(call("create_chat", R"({"title":"Two","folderPath":")" + game.string() + R"("})"));
    std::string reselect = R"({"chatId":")" + one.id + R"(","folderPath":")";
    EXPECT_EQ(call("reselect_chat_folder", reselect + game.string() + R"("})"),
              R"(error: "project_reselect_original_still_present")");
    fs::rename(game, data / "moved");
    // A copy of the project is not the project.
    fs::create_directory(data / "copy");
    test::write_file(data / "copy" / "project.godot", "config_version=5\n");
    EXPECT_EQ(call("reselect_chat_folder", reselect + (data / "copy").string() + R"("})"),
              R"(error: "project_reselect_identity_mismatch")");
    EXPECT_EQ(call("reselect_chat_folder", R"({"chatId":"chat_missing","folderPath":")" + (data / "moved").string() +
                                               R"("})"),
              R"(error: "chat_not_found")");
    auto moved = chat_of(call("reselect_chat_folder", reselect + (data / "moved").string() + R"("})"));
    EXPECT_EQ(moved.folder_path, (data / "moved").string());
    EXPECT_EQ(query("SELECT folder_path FROM chats WHERE id='" + two.id + "'"), (data / "moved").string());
    // Without "project.godot" a moved folder is not taken back.
    fs::rename(data / "moved", data / "moved-again");
    fs::remove(data / "moved-again" / "project.godot");
    EXPECT_EQ(call("reselect_chat_folder", reselect + (data / "moved-again").string() + R"("})"),
              R"(error: "project_reselect_not_a_godot_project")");
    EXPECT_EQ(query("SELECT folder_path FROM chats WHERE id='" + one.id + "'"), (data / "moved").string());
}

TEST_F(Folders, FirstMessageFilesAreTheCheckedBytesCopiedIntoReferences) {
    auto chat = chat_of(call("create_chat", R"({"title":"T","folderPath":")" + game.string() + R"("})"));
    const fs::path in = data / "in";
    test::write_file(in / "my notes?.md", "hello");
    test::write_file(in / "sky.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    test::write_file(game / "references/sky.png", "kept");
    ASSERT_EQ(::mkfifo((in / "pipe.txt").c_str(), 0600), 0);
    auto copy = [&](const std::string& chat_id, const std::vector<fs::path>& paths) {
        std::string list;
        for (const auto& path : paths) list += (list.empty() ? "\"" : ",\"") + path.string() + "\"";
        return call("copy_first_message_files", R"({"chatId":")" + chat_id + R"(","paths":[)" + list + "]}");
    };
    EXPECT_EQ(copy(chat.id, {in / "my notes?.md", in / "sky.png"}),
              R"(["res://references/my_notes_.md","res://references/sky (2).png"])");
    EXPECT_EQ(test::read_file(game / "references/my_notes_.md"), "hello");
    EXPECT_EQ(test::read_file(game / "references/sky.png"), "kept");

    // A refused file, a gone chat or a replaced folder writes nothing.
    EXPECT_EQ(copy(chat.id, {in / "my notes?.md", in / "pipe.txt"}), R"(error: "director_attachment_not_a_file")");
    EXPECT_EQ(copy("no-such-chat", {in / "my notes?.md"}), R"(error: "first_message_files_chat_missing")");
    fs::rename(game, data / "moved");
    fs::create_directories(game / "references");
    std::string replaced = copy(chat.id, {in / "my notes?.md"});
    EXPECT_TRUE(replaced.starts_with("error: ")) << replaced;
    EXPECT_TRUE(fs::is_empty(game / "references"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "moved/references"), fs::directory_iterator()), 3);

    // No files: the folder is still bound and "references" made.
    fs::remove_all(game);
    fs::rename(data / "moved", game);
    fs::remove_all(game / "references");
    EXPECT_EQ(copy(chat.id, {}), "[]");
    EXPECT_TRUE(fs::is_directory(game / "references"));
}

TEST_F(Folders, DefaultParentIsTheSettingElseTheDocumentsFolder) {
    std::string answer = call("default_project_parent_folder", "{}");
    EXPECT_TRUE(answer.ends_with(R"(/Zembrook")")) << answer;
    {
        auto db = open_local_state_db(db_path).value();
        ASSERT_TRUE(sql::execute(db, "INSERT INTO settings(key,value) VALUES('new_games_folder','/srv/games')").has_value());
    }
    EXPECT_EQ(call("default_project_parent_folder", "{}"), R"("/srv/games")");
}

TEST_F(Folders, ModelAndPermissionChoices) {
    auto chat = chat_of(call("create_chat", R"({"title":"T","folderPath":")" + game.string() + R"("})"));
    std::string id = R"({"chatId":")" + chat.id + R"(",)";
    EXPECT_EQ(chat_of(call("set_chat_model", id + R"("modelKey":"claude-code","reasoningEffort":"xhigh"})"))
                  .reasoning_effort,
              "xhigh");
    EXPECT_EQ(chat_of(call("set_chat_permission_mode", id + R"("permissionMode":" full "})")).permission_mode, "full");
    // Within the same family "full" stays; another family clears it.
    auto switched = chat_of(call("set_chat_model", id + R"("modelKey":" claude-code:opus[1m] "})"));
    EXPECT_EQ(switched.model_key, "claude-code:opus[1m]");
    EXPECT_EQ(switched.permission_mode, "full");
    EXPECT_EQ(chat_of(call("set_chat_model", id + R"("modelKey":"chatgpt"})")).permission_mode, std::nullopt);
    EXPECT_EQ(call("set_chat_permission_mode", id + R"("permissionMode":"Plan"})"),
              R"(error: "chat_permission_mode_invalid")");
    EXPECT_EQ(call("set_chat_model", R"({"chatId":"chat_x","modelKey":"chatgpt"})"),
              R"(error: "chat_model_chat_not_found")");
}

TEST(ModelChoice, KeysAndEfforts) {
    struct Case {
        const char* key;
        const char* effort;
        const char* stored_key;     // nullptr: NULL
        const char* stored_effort;  // nullptr: NULL
        const char* error;
    };
    const Case cases[] = {
        {"director-1", "high", nullptr, nullptr, nullptr},
        {"auto", nullptr, nullptr, nullptr, nullptr},
        {"director-5", "NOT A TOKEN", "director-5", nullptr, nullptr},
        {"plan:auto", "high", "plan:auto", nullptr, nullptr},
        {"chatgpt", "xhigh", "chatgpt", "xhigh", nullptr},
        {"or:meta/llama-3", "xhigh", nullptr, nullptr, "chat_model_effort_invalid"},
        {"or:meta/llama-3", " low ", "or:meta/llama-3", "low", nullptr},
        {"plan:or:x", "medium", "plan:or:x", "medium", nullptr},
        {"claude-code:", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"claude-codex", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"openai:", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"deepseek:", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"plan:openai:gpt", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"anthropic:claude-3:5", "", nullptr, nullptr, "chat_model_effort_invalid"},
        {"local:/models/a.GGUF", "high", "local:/models/a.GGUF", "high", nullptr},
        {"local://server/a.gguf", nullptr, nullptr, nullptr, "chat_model_key_invalid"},
        {"chatgpt", "Bad", nullptr, nullptr, "chat_model_effort_invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::optional<std::string_view> effort;
        if (c.effort) effort = c.effort;
        auto choice = check_model_choice(std::string_view(c.key), effort);
        if (c.error) {
            ASSERT_FALSE(choice.has_value());
            EXPECT_EQ(choice.error(), c.error);
            continue;
        }
        ASSERT_TRUE(choice.has_value()) << choice.error();
        EXPECT_EQ(choice->key, c.stored_key ? std::optional<std::string>(c.stored_key) : std::nullopt);
        EXPECT_EQ(choice->effort, c.stored_effort ? std::optional<std::string>(c.stored_effort) : std::nullopt);
    }
}

// A games folder beside the fixture's game, for new projects.
fs::path new_games_folder(const fs::path& data) {
    fs::create_directory(data / "games");
    return data / "games";
}

std::optional<compat::UnbuiltScaffold> unbuilt_scaffold(const fs::path& folder) {
    auto root = open_project_root(folder.string()).value();
    return compat::classify_project_folder_contents(root).value();
}

// Every later chat insert fails inside the real database.
void refuse_chat_inserts(const fs::path& db_path) {
    auto db = open_local_state_db(db_path).value();
    ASSERT_TRUE(sql::execute(db, "CREATE TRIGGER refuse_chats BEFORE INSERT ON chats "
                                 "BEGIN SELECT RAISE(ABORT, 'disk refused the chat'); END"));
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

TEST_F(Folders, ANewGameGetsANumberedFolderAnUnbuiltProjectAndItsChat) {
    const fs::path games = new_games_folder(data);
    test::write_file(games / "My Game/a.txt", "a");
    test::write_file(games / "My Game 2/b.txt", "b");
    const std::string answer = call(
        "create_project_chat", R"({"title":"  My Game ","parentFolderPath":)" + quoted(games) + R"(,"worldKind":" 3d "})");
    auto chat = chat_of(answer);
    EXPECT_EQ(chat.title, "My Game 3");
    EXPECT_EQ(chat.folder_path, (fs::canonical(games) / "My Game 3").string());
    EXPECT_EQ(unbuilt_scaffold(chat.folder_path), (compat::UnbuiltScaffold{"My Game 3", runtime::WorldKind::three_d}));
    auto json = codec::Json::parse(answer).value();
    std::set<std::string> keys;
    for (const auto& [key, value] : *json.as_object()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "title", "folderPath", "folderFilesystemIdentity", "createdAt",
                                           "updatedAt", "appServerThreadId", "projectIdentity", "modelKey",
                                           "reasoningEffort", "permissionMode"}));
}

TEST_F(Folders, NewGamesMadeAtOnceUnderOneNameEachGetTheirOwnFolder) {
    // The numbering takes an existing empty folder, and a folder just made is
    // empty until its files land: creations at once must not share one.
    const fs::path games = new_games_folder(data);
    fs::create_directories(games);
    // The program's start opens the database before any command runs.
    ASSERT_TRUE(open_local_state_db(db_path).has_value());
    constexpr int kAtOnce = 6;
    std::vector<Result<ChatRecord>> made(kAtOnce, fail("not run"));
    {
        std::vector<std::jthread> creators;
        for (int i = 0; i < kAtOnce; ++i)
            creators.emplace_back([&, i] {
                made[i] = create_project_in_new_folder(db_path, "Racer", games.string(), runtime::WorldKind::two_d);
            });
    }
    std::set<std::string> folders;
    for (const auto& chat : made) {
        ASSERT_TRUE(chat.has_value()) << chat.error();
        folders.insert(chat->folder_path);
        EXPECT_EQ(unbuilt_scaffold(chat->folder_path), (compat::UnbuiltScaffold{chat->title, runtime::WorldKind::two_d}));
    }
    EXPECT_EQ(folders.size(), static_cast<std::size_t>(kAtOnce));
}

TEST_F(Folders, BadInputIsRefusedBeforeAnythingIsMade) {
    const fs::path games = new_games_folder(data);
    const struct {
        std::string command;
        std::string payload;
        std::string answer;
    } cases[] = {
        {"create_project_chat", R"({"title":"Game","parentFolderPath":)" + quoted(games) + R"(,"worldKind":"3D"})",
         R"(error: "project_world_kind_unrecognised")"},
        {"create_project_chat", R"({"title":"???","parentFolderPath":)" + quoted(games) + R"(,"worldKind":null})",
         R"(error: "project_name_invalid")"},
        {"create_project_chat", R"({"title":"...","parentFolderPath":)" + quoted(games) + "}",
         R"(error: "project_name_invalid")"},
        {"create_project_chat", R"({"title":"a\tb","parentFolderPath":)" + quoted(games) + "}",
         R"(error: "project_name_invalid")"},
        {"create_project_chat", R"({"title":"Game","parentFolderPath":"games","worldKind":"2d"})",
         R"(error: "project_parent_unavailable")"},
        {"create_project_chat_in_place", R"({"folderPath":)" + quoted(games) + R"(,"projectName":"G","worldKind":"x"})",
         R"(error: "project_world_kind_unrecognised")"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.payload), c.answer) << c.payload;
    EXPECT_EQ(test::list_tree(games), std::set<std::string>{});
    EXPECT_EQ(query("SELECT count(*) FROM chats"), "0");
}

TEST_F(Folders, InPlaceBuildsInTheFolderOrInANumberedSubfolder) {
    const fs::path games = new_games_folder(data);
    const struct {
        std::string_view name;
        std::map<std::string, std::string> files;
        std::string answer_folder;  // below games; empty: refused with `error`
        std::string title;
        std::string error;
    } cases[] = {
        {"ignorable files", {{".DS_Store", ""}, {".zembrook-project.json", "{}"}}, "Picked", "Picked", ""},
        {"the creator's file", {{"notes.txt", "mine"}}, "Picked/Space Game", "Space Game", ""},
        {"a project", {{"project.godot", "config_version=5\n"}}, "", "",
         R"(error: "project_in_place_folder_already_a_project")"},
    };
    for (const auto& c : cases) {
        const fs::path picked = games / "Picked";
        fs::create_directory(picked);
        for (const auto& [name, text] : c.files) test::write_file(picked / name, text);
        const std::string answer = call("create_project_chat_in_place",
                                        R"({"folderPath":)" + quoted(picked) +
                                            R"(,"projectName":"Space Game","worldKind":"2d"})");
        if (c.answer_folder.empty()) {
            EXPECT_EQ(answer, c.error) << c.name;
            std::set<std::string> expected;
            for (const auto& [name, text] : c.files) expected.insert(name);
            EXPECT_EQ(test::list_tree(picked), expected) << c.name;
        } else {
            auto chat = chat_of(answer);
            EXPECT_EQ(chat.title, c.title) << c.name;
            EXPECT_EQ(chat.folder_path, (fs::canonical(games) / c.answer_folder).string()) << c.name;
            EXPECT_EQ(unbuilt_scaffold(chat.folder_path), (compat::UnbuiltScaffold{c.title, runtime::WorldKind::two_d}))
                << c.name;
            EXPECT_TRUE(fs::exists(picked / (c.files.begin()->first))) << c.name;
        }
        fs::remove_all(picked);
    }
}

TEST_F(Folders, AFailedChatInsertLeavesNothingMadeBehind) {
    const fs::path games = new_games_folder(data);
    refuse_chat_inserts(db_path);
    test::write_file(games / "Taken/a.txt", "a");
    const auto before = test::list_tree(games);
    std::string answer = call("create_project_chat",
                              R"({"title":"Taken","parentFolderPath":)" + quoted(games) + R"(,"worldKind":"2d"})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_NE(answer.find("disk refused the chat"), std::string::npos) << answer;
    EXPECT_EQ(test::list_tree(games), before);

    // In place: the staged files go, the picked folder and what it held stay.
    const fs::path picked = games / "Picked";
    test::write_file(picked / ".DS_Store", "");
    answer = call("create_project_chat_in_place",
                  R"({"folderPath":)" + quoted(picked) + R"(,"projectName":"P","worldKind":null})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_EQ(test::list_tree(picked), std::set<std::string>{".DS_Store"});

    // A creator's file sends it to a numbered subfolder, which goes again.
    test::write_file(picked / "notes.txt", "mine");
    answer = call("create_project_chat_in_place",
                  R"({"folderPath":)" + quoted(picked) + R"(,"projectName":"P","worldKind":"3d"})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_EQ(test::list_tree(picked), (std::set<std::string>{".DS_Store", "notes.txt"}));
}

}  // namespace
}  // namespace zembrook::ipc::testing
