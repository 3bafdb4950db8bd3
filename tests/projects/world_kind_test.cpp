// Recording a game's world kind in its project record.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "path_policy/fs_identity.hpp"
#include "projects/world_kind.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::projects {
namespace {

namespace fs = std::filesystem;

struct WorldKindCase {
    std::string name;
    std::map<std::string, std::string> files;  // beside project.godot, unless "no-godot"
    std::string kind;
    std::string error;   // empty: success
    std::string record;  // the record afterwards ("" when none)
};

TEST(WorldKind, IsRecordedKeepingTheRecordsOtherKeys) {
    const std::string kNew = "{\n  \"madeElsewhere\": true,\n  \"schemaVersion\": \"zembrook.localProject.v1\",\n"
                             "  \"worldKind\": \"2d\"\n}\n";
    const std::string kOwn = R"({"schemaVersion":"zembrook.localProject.v1","madeElsewhere":false,"title":"T"})";
    const std::string kOwn3d = R"({"schemaVersion":"zembrook.localProject.v1","worldKind":"3d","title":"T"})";
    const WorldKindCase cases[] = {
        {"fresh", {}, "2d", "", kNew},
        {"own", {{".zembrook-project.json", kOwn}}, "3d", "",
         "{\n  \"madeElsewhere\": false,\n  \"schemaVersion\": \"zembrook.localProject.v1\",\n  \"title\": \"T\",\n"
         "  \"worldKind\": \"3d\"\n}\n"},
        {"same", {{".zembrook-project.json", kOwn3d}}, "3d", "", kOwn3d},
        {"switch", {{".zembrook-project.json", kOwn3d}}, "2d", "",
         "{\n  \"schemaVersion\": \"zembrook.localProject.v1\",\n  \"title\": \"T\",\n  \"worldKind\": \"2d\"\n}\n"},
        {"bound",
         {{".zembrook-project.json", kOwn3d}, {".zembrook/stage-capabilities/manifest.json", R"({"bindings":[{"a":1}]})"}},
         "2d", "project_world_kind_has_world:3d", kOwn3d},
        {"unbuilt", {{".zembrook-unbuilt-project.json", R"({"worldKind":"2d"})"}}, "2d", "", ""},
        {"other-schema", {{".zembrook-project.json", R"({"schemaVersion":"x"})"}}, "2d", "", kNew},
        {"no-godot", {}, "2d", "project_world_kind_record_not_a_godot_project", ""},
        {"capitals", {}, "3D", "project_world_kind_unrecognised", ""},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        fs::path game = dir / c.name;
        fs::create_directories(game / ".zembrook/stage-capabilities");
        if (c.name != "no-godot") test::write_file(game / "project.godot", "config_version=5\n");
        for (const auto& [file, text] : c.files) test::write_file(game / file, text);
        auto recorded = record_project_world_kind(game.string(), c.kind);
        if (c.error.empty()) EXPECT_EQ(recorded.value_or("error: " + recorded.error()), c.kind) << c.name;
        else EXPECT_EQ(recorded ? std::string("recorded") : recorded.error(), c.error) << c.name;
        auto record = game / ".zembrook-project.json";
        EXPECT_EQ(fs::exists(record) ? test::read_file(record) : std::string(), c.record) << c.name;
    }
    auto missing = record_project_world_kind((dir / "missing").string(), "2d");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("selected_folder_unavailable:")) << missing.error();
}

TEST(WorldKind, TheBriefsKindGoesToTheChatsGame) {
    test::TempDir dir;
    fs::create_directories(dir / "game");
    test::write_file(dir / "game/project.godot", "config_version=5\n[display]\nwindow/stretch/mode=\"viewport\"\n");
    auto db_path = dir / "local-state-v1.sqlite3";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "game").c_str(), &st), 0);
    {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db) << db.error();
        std::string key = format_file_identity_key(unix_identity(st.st_dev, st.st_ino));
        ASSERT_TRUE(db->exec("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) "
                             "VALUES('c1','T','" + (dir / "game").string() + "','" + key + "','1','1'),"
                             "('c2','T','" + (dir / "game").string() + "','unix-v1:1:2','1','1')"));
    }
    EXPECT_EQ(record_brief_world_kind(db_path, "c1", "2d").value(), "2d");
    EXPECT_NE(test::read_file(dir / "game/.zembrook-project.json").find("\"worldKind\": \"2d\""), std::string::npos);
    EXPECT_EQ(record_brief_world_kind(db_path, "gone", "2d").error(), "brief_world_kind_chat_missing");
    // The folder at the chat's path is not the chat's folder any more.
    EXPECT_FALSE(record_brief_world_kind(db_path, "c2", "3d"));
}

}  // namespace
}  // namespace zembrook::projects
