// Making a scene a chat's main scene: the scene checks, the chat's folder
// bound by its recorded identity, and project.godot rewritten in place of
// its one line, on real folders and a real local database.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "path_policy/fs_identity.hpp"
#include "play/main_scene_setting.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"
#include "turn_undo/commands.hpp"
#include "turn_undo/main_scene_command.hpp"

namespace zembrook::turn_undo {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const bool kCommandsInstalled = ipc::testing::install_commands({turn_undo_commands()});

const std::string kProject =
    "; Engine configuration file.\r\n"
    "config_version=5\n\n"
    "[application]\n\n"
    "config/name=\"Game\"\n"
    "run/main_scene = \"res://old.tscn\"\n"
    "config/features=PackedStringArray(\"4.3\")\n\n"
    "[autoload]\n"
    "Game=\"*res://game.gd\"";  // no line feed at the end

std::string with_scene(std::string_view scene) {
    std::string text = kProject;
    std::string old = "run/main_scene = \"res://old.tscn\"";
    text.replace(text.find(old), old.size(), "run/main_scene=\"" + std::string(scene) + "\"");
    return text;
}

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

std::string identity_key(const fs::path& folder) {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
    return format_file_identity_key(unix_identity(st.st_dev, st.st_ino));
}

struct Game {
    test::TempDir dir;
    fs::path game = dir / "game";
    fs::path db_path = dir / "local-state-v1.sqlite3";
    std::shared_ptr<MainScenePlay> play = play::new_main_scene_play();

    Game() {
        fs::create_directories(game / "levels");
        fs::create_directories(game / "folder.tscn");
        fs::create_directories(dir / "outside");
        test::write_file(game / "project.godot", kProject);
        for (auto name : {"main.tscn", "levels/a.scn", "player.gd"}) test::write_file(game / name, "[gd_scene]\n");
        test::write_file(dir / "outside/stolen.tscn", "[gd_scene]\n");
        fs::create_symlink("main.tscn", game / "linked.tscn");
        fs::create_symlink(dir / "outside/stolen.tscn", game / "out.tscn");
        fs::create_directory_symlink(dir / "outside", game / "outdir");
        add_chat("c1", game, identity_key(game));
    }

    void add_chat(const std::string& id, const fs::path& folder, const std::string& identity) {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) "
                             "VALUES('" + id + "','T','" + folder.string() + "','" + identity + "','1','1')"));
    }

    std::string set(std::string_view chat, std::string_view scene) {
        auto answer = set_main_scene_body(*play, db_path, chat, scene);
        return answer ? answer->dump() : "error: " + answer.error();
    }
};

std::string answer_for(std::string_view scene) {
    return "{\"changed\":[\"application/run/main_scene\"],\"notes\":[],\"settings\":{\"application/run/main_scene\":\"" +
           std::string(scene) + "\"}}";
}

TEST(SetMainScene, WritesTheOneLineAndKeepsTheRest) {
    struct Case {
        std::string_view scene;
        std::string_view written;
    } cases[] = {
        {"res://main.tscn", "res://main.tscn"},
        {" \t res://levels/a.scn\u3000", "res://levels/a.scn"},
    };
    for (const auto& c : cases) {
        Game g;
        auto names_before = names(g.game);
        struct stat before {};
        ASSERT_EQ(::stat((g.game / "project.godot").c_str(), &before), 0);
        EXPECT_EQ(g.set("c1", c.scene), answer_for(c.written)) << c.scene;
        EXPECT_EQ(test::read_file(g.game / "project.godot"), with_scene(c.written)) << c.scene;
        // Replaced by a rename, not rewritten in place, and nothing left beside it.
        struct stat after {};
        ASSERT_EQ(::stat((g.game / "project.godot").c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(names(g.game), names_before);
    }
}

TEST(SetMainScene, AnInsideLinkCountsAndTheSameSceneAgainChangesNothing) {
    Game g;
    EXPECT_EQ(g.set("c1", "res://linked.tscn"), answer_for("res://linked.tscn"));
    EXPECT_EQ(test::read_file(g.game / "project.godot"), with_scene("res://linked.tscn"));
    struct stat first {};
    ASSERT_EQ(::stat((g.game / "project.godot").c_str(), &first), 0);
    EXPECT_EQ(g.set("c1", "res://linked.tscn"), answer_for("res://linked.tscn"));
    struct stat second {};
    ASSERT_EQ(::stat((g.game / "project.godot").c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
}

TEST(SetMainScene, RefusesBadScenesAndLeavesTheFileAlone) {
    struct Case {
        std::string_view scene;
        std::string_view error;
    } cases[] = {
        {"", "play_scene_invalid"},
        {"   ", "play_scene_invalid"},
        {"res://", "play_scene_invalid"},
        {"main.tscn", "play_scene_invalid"},
        {"RES://main.tscn", "play_scene_invalid"},
        {"res://player.gd", "play_scene_invalid"},
        {"res://main.tscn.gd", "play_scene_invalid"},
        {"res://../game/main.tscn", "play_scene_invalid"},
        {"res://levels/..a.tscn", "play_scene_invalid"},
        {"res:///etc/x.tscn", "play_scene_invalid"},
        {"res://levels//a.scn", "play_scene_invalid"},
        {"res://./main.tscn", "play_scene_invalid"},
        {"res://a\"\nrun/x=\"1.tscn", "play_scene_invalid"},
        {"res://a\\b.tscn", "play_scene_invalid"},
        {"res://a\x01.tscn", "play_scene_invalid"},
        {"res://\xff.tscn", "play_scene_invalid"},
        {"res://missing.tscn", "play_scene_missing"},
        {"res://folder.tscn", "play_scene_missing"},
        {"res://out.tscn", "play_scene_outside_project"},
        {"res://outdir/stolen.tscn", "play_scene_outside_project"},
    };
    Game g;
    for (const auto& c : cases) EXPECT_EQ(g.set("c1", c.scene), "error: " + std::string(c.error)) << c.scene;
    std::string overlong = "res://" + std::string(4096, 'a') + ".tscn";
    EXPECT_EQ(g.set("c1", overlong), "error: play_scene_invalid");
    EXPECT_EQ(test::read_file(g.game / "project.godot"), kProject);
    EXPECT_EQ(test::read_file(g.dir / "outside/stolen.tscn"), "[gd_scene]\n");
}

TEST(SetMainScene, TheChatAndItsFolderDecide) {
    Game g;
    // The scene is checked before the database is opened.
    auto unopenable = set_main_scene_body(*g.play, g.dir / "no/such/db.sqlite3", "c1", "res://x.gd");
    EXPECT_EQ(unopenable.error(), "play_scene_invalid");
    EXPECT_EQ(g.set("nobody", "res://main.tscn"), "error: chat_not_found");

    g.add_chat("elsewhere", g.game, "windows-v1:0000000000000abc:f0efeeedecebeae9e8e7e6e5e4e3e2e1");
    EXPECT_EQ(g.set("elsewhere", "res://main.tscn"), "error: project_root_identity_platform_mismatch");

    // A folder put in the place of the recorded one is not the chat's game.
    fs::create_directories(g.dir / "other");
    test::write_file(g.dir / "other/main.tscn", "x");
    test::write_file(g.dir / "other/project.godot", "config_version=5\n");
    g.add_chat("replaced", g.dir / "other", identity_key(g.game));
    EXPECT_TRUE(g.set("replaced", "res://main.tscn").starts_with("error: project_root_"))
        << g.set("replaced", "res://main.tscn");
    EXPECT_EQ(test::read_file(g.dir / "other/project.godot"), "config_version=5\n");

    g.add_chat("gone", g.dir / "gone", identity_key(g.game));
    EXPECT_TRUE(g.set("gone", "res://main.tscn").starts_with("error: project_folder_missing:"));
}

TEST(SetMainScene, AWriterFailureIsPrintedAndNothingIsWritten) {
    Game g;
    const std::string not_text = "config_version=5\n[application]\nconfig/name=\"\xff\"\n";
    test::write_file(g.game / "project.godot", not_text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(g.set("c1", "res://main.tscn"), "error: project_settings_project_godot_unreadable");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "set_main_scene_failed:project_settings_project_godot_unreadable\n");
    EXPECT_EQ(test::read_file(g.game / "project.godot"), not_text);

    // project.godot as a link to a file elsewhere is not followed or replaced.
    fs::remove(g.game / "project.godot");
    test::write_file(g.dir / "outside/project.godot", kProject);
    fs::create_symlink(g.dir / "outside/project.godot", g.game / "project.godot");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(g.set("c1", "res://main.tscn"), "error: project_settings_project_godot_unreadable");
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_symlink(g.game / "project.godot"));
    EXPECT_EQ(test::read_file(g.dir / "outside/project.godot"), kProject);
}

TEST(SetMainScene, TheCommandTakesPlaysServiceFromTheState) {
    ipc::testing::Host host;
    fs::path game = host.dir() / "game";
    fs::create_directories(game);
    test::write_file(game / "project.godot", "config_version=5\n");
    test::write_file(game / "main.tscn", "[gd_scene]\n");
    {
        auto db = open_local_state_db(host.state().local_db_path());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) "
                             "VALUES('c1','T','" + game.string() + "','" + identity_key(game) + "','1','1')"));
    }
    const std::string payload = R"({"chatId":"c1","scene":"res://main.tscn"})";
    auto without = host.invoke("set_main_scene", payload);
    EXPECT_EQ(ipc::testing::Host::text_of(without), "error: \"set_main_scene_unavailable\"");

    host.state().service_set.add(play::new_main_scene_play());
    auto with = host.invoke("set_main_scene", payload);
    EXPECT_EQ(ipc::testing::Host::text_of(with), answer_for("res://main.tscn"));
    EXPECT_EQ(test::read_file(game / "project.godot"),
              "config_version=5\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n");
}

}  // namespace
}  // namespace zembrook::turn_undo
