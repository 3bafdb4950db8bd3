// Making a new game: its numbered folder, its unbuilt project and its chat,
// in a new folder and in a picked one, on real folders and a real database.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "chats/chat_folders.hpp"
#include "chats/chat_model.hpp"
#include "chats/commands.hpp"
#include "compat/project_records.hpp"
#include "ipc/commands.hpp"
#include "path_policy/root_handle.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;
using test::write_file;

[[maybe_unused]] const bool kCommandsInstalled = install_commands({ipc_commands(), chats_commands()});

// Every entry below the folder, "/"-joined, folders ending in "/".
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string relative = fs::relative(entry.path(), folder).generic_string();
        out.insert(entry.is_directory() && !entry.is_symlink() ? relative + "/" : relative);
    }
    return out;
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

TEST(NumberedProjectFolder, TakesTheFirstFreeNameOrAnEmptyFolder) {
    const struct {
        std::string_view name;
        void (*prepare)(const fs::path& parent);
        std::string folder;
        bool made;  // a new folder (mode 0700), not an existing empty one
    } cases[] = {
        {"free", [](const fs::path&) {}, "My Game", true},
        {"taken twice",
         [](const fs::path& p) {
             write_file(p / "My Game/a.txt", "a");
             write_file(p / "My Game 2/b.txt", "b");
         },
         "My Game 3", true},
        {"a file", [](const fs::path& p) { write_file(p / "My Game", "x"); }, "My Game 2", true},
        {"an empty folder", [](const fs::path& p) { fs::create_directory(p / "My Game"); }, "My Game", false},
        {"a link to an empty folder",
         [](const fs::path& p) {
             fs::create_directory(p / "elsewhere");
             fs::create_directory_symlink(p / "elsewhere", p / "My Game");
         },
         "My Game 2", true},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path parent = dir.path() / "games";
        fs::create_directory(parent);
        c.prepare(parent);
        auto made = create_numbered_project_folder(parent, "My Game");
        ASSERT_TRUE(made) << c.name << ": " << made.error();
        EXPECT_EQ(made->folder_name, c.folder) << c.name;
        EXPECT_EQ(made->path, fs::canonical(parent) / c.folder) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(made->path.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(made->inode, st.st_ino) << c.name;
        EXPECT_EQ(made->folder.inode, st.st_ino) << c.name;
        if (c.made) {
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        }
    }
}

TEST(NumberedProjectFolder, RefusesBadParentsAndFullNumberingMakingNothing) {
    test::TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "full");
    write_file(dir / "full/My Game", "x");
    for (int n = 2; n <= 99; ++n) write_file(dir / "full" / ("My Game " + std::to_string(n)), "x");
    const std::string relative = "relative-games-" + std::to_string(::getpid());
    const struct {
        fs::path parent;
        std::string error;  // a prefix
    } cases[] = {
        {dir / "full", "project_rooted_mkdir_exclusive_failed:every name up to 99 is taken"},
        {dir / "file", "selected_folder_is_not_directory"},
        {dir / "missing/games", "project_parent_unavailable"},
        {relative, "project_parent_unavailable"},
        {"", "project_parent_unavailable"},
    };
    const auto before = tree(dir.path());
    for (const auto& c : cases) {
        auto made = create_numbered_project_folder(c.parent, "My Game");
        ASSERT_FALSE(made) << c.parent;
        EXPECT_TRUE(made.error().starts_with(c.error)) << c.parent << ": " << made.error();
    }
    EXPECT_EQ(tree(dir.path()), before);
    EXPECT_FALSE(fs::exists(relative));
}

TEST(NumberedProjectFolder, ALinkedParentIsFollowedToItsFolder) {
    test::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    auto made = create_numbered_project_folder(dir / "link", "Game");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->path, fs::canonical(dir / "real") / "Game");
    EXPECT_TRUE(fs::is_directory(dir / "real/Game"));
}

TEST(ProjectWorldKind, IsReadAfterTrimming) {
    const struct {
        std::optional<std::string_view> text;
        std::optional<runtime::WorldKind> kind;  // none: refused
    } cases[] = {
        {std::nullopt, runtime::WorldKind::unset}, {"", runtime::WorldKind::unset},
        {"unset", runtime::WorldKind::unset},      {" 3d ", runtime::WorldKind::three_d},
        {"2d", runtime::WorldKind::two_d},         {"3D", std::nullopt},
        {"4d", std::nullopt},
    };
    for (const auto& c : cases) {
        auto kind = parse_world_kind(c.text);
        if (c.kind) {
            EXPECT_EQ(kind.value(), *c.kind) << c.text.value_or("<absent>");
        } else {
            EXPECT_EQ(kind.error(), "project_world_kind_unrecognised") << c.text.value_or("<absent>");
        }
    }
}

class ProjectChats : public ::testing::Test {
protected:
    void SetUp() override {
        games = host.dir().path() / "games";
        fs::create_directory(games);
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
    std::optional<compat::UnbuiltScaffold> unbuilt(const fs::path& folder) {
        auto root = open_project_root(folder.string()).value();
        return compat::classify_project_folder_contents(root).value();
    }
    std::string chat_count() {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        return sql::query_text(db, "SELECT count(*) FROM chats").value().value_or("<none>");
    }
    // Every later chat insert fails inside the real database.
    void refuse_chat_inserts() {
        auto db = open_local_state_db(host.state().local_db_path()).value();
        ASSERT_TRUE(sql::execute(db, "CREATE TRIGGER refuse_chats BEFORE INSERT ON chats "
                                     "BEGIN SELECT RAISE(ABORT, 'disk refused the chat'); END"));
    }
    Host host;
    fs::path games;
};

TEST_F(ProjectChats, ANewGameGetsANumberedFolderAnUnbuiltProjectAndItsChat) {
    write_file(games / "My Game/a.txt", "a");
    write_file(games / "My Game 2/b.txt", "b");
    const std::string answer = call(
        "create_project_chat", R"({"title":"  My Game ","parentFolderPath":)" + quoted(games) + R"(,"worldKind":" 3d "})");
    auto chat = chat_of(answer);
    EXPECT_EQ(chat.title, "My Game 3");
    EXPECT_EQ(chat.folder_path, (fs::canonical(games) / "My Game 3").string());
    EXPECT_EQ(unbuilt(chat.folder_path), (compat::UnbuiltScaffold{"My Game 3", runtime::WorldKind::three_d}));
    auto json = codec::Json::parse(answer).value();
    std::set<std::string> keys;
    for (const auto& [key, value] : *json.as_object()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "title", "folderPath", "folderFilesystemIdentity", "createdAt",
                                           "updatedAt", "appServerThreadId", "projectIdentity", "modelKey",
                                           "reasoningEffort", "permissionMode"}));
}

TEST_F(ProjectChats, BadInputIsRefusedBeforeAnythingIsMade) {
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
    EXPECT_EQ(tree(games), std::set<std::string>{});
    EXPECT_EQ(chat_count(), "0");
}

TEST_F(ProjectChats, InPlaceBuildsInTheFolderOrInANumberedSubfolder) {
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
        for (const auto& [name, text] : c.files) write_file(picked / name, text);
        const std::string answer = call("create_project_chat_in_place",
                                        R"({"folderPath":)" + quoted(picked) +
                                            R"(,"projectName":"Space Game","worldKind":"2d"})");
        if (c.answer_folder.empty()) {
            EXPECT_EQ(answer, c.error) << c.name;
            std::set<std::string> expected;
            for (const auto& [name, text] : c.files) expected.insert(name);
            EXPECT_EQ(tree(picked), expected) << c.name;
        } else {
            auto chat = chat_of(answer);
            EXPECT_EQ(chat.title, c.title) << c.name;
            EXPECT_EQ(chat.folder_path, (fs::canonical(games) / c.answer_folder).string()) << c.name;
            EXPECT_EQ(unbuilt(chat.folder_path), (compat::UnbuiltScaffold{c.title, runtime::WorldKind::two_d}))
                << c.name;
            EXPECT_TRUE(fs::exists(picked / (c.files.begin()->first))) << c.name;
        }
        fs::remove_all(picked);
    }
}

TEST_F(ProjectChats, AFailedChatInsertLeavesNothingMadeBehind) {
    refuse_chat_inserts();
    write_file(games / "Taken/a.txt", "a");
    const auto before = tree(games);
    std::string answer = call("create_project_chat",
                              R"({"title":"Taken","parentFolderPath":)" + quoted(games) + R"(,"worldKind":"2d"})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_NE(answer.find("disk refused the chat"), std::string::npos) << answer;
    EXPECT_EQ(tree(games), before);

    // In place: the staged files go, the picked folder and what it held stay.
    const fs::path picked = games / "Picked";
    write_file(picked / ".DS_Store", "");
    answer = call("create_project_chat_in_place",
                  R"({"folderPath":)" + quoted(picked) + R"(,"projectName":"P","worldKind":null})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_EQ(tree(picked), std::set<std::string>{".DS_Store"});

    // A creator's file sends it to a numbered subfolder, which goes again.
    write_file(picked / "notes.txt", "mine");
    answer = call("create_project_chat_in_place",
                  R"({"folderPath":)" + quoted(picked) + R"(,"projectName":"P","worldKind":"3d"})");
    EXPECT_TRUE(answer.starts_with(R"(error: "local_database_failed:)")) << answer;
    EXPECT_EQ(tree(picked), (std::set<std::string>{".DS_Store", "notes.txt"}));
}

}  // namespace
}  // namespace zembrook::ipc::testing
