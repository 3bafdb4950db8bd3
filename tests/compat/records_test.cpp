// The records the inspection reads in a project, the world kind, the
// untouched new-project test and the uid search, on real folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compat/project_records.hpp"
#include "compat/world_kind.hpp"
#include "engines/project_renderer.hpp"
#include "path_policy/godot_uid.hpp"
#include "path_policy/root_handle.hpp"
#include "runtime/unbuilt_project.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

ProjectRootHandle bind(const TempDir& dir) { return open_project_root(dir.str()).value(); }

void stage_new_project(const TempDir& dir, std::string_view name, WorldKind kind) {
    write_file(dir / ".zembrook-unbuilt-project.json", build_unbuilt_project_marker(name, kind).value());
    write_file(dir / "project.godot", runtime::make_unbuilt_project_godot(name, kind, "4.7").value());
    write_file(dir / "scenes/main.tscn", main_scene_text(kind));
}

TEST(CompatRecords, TrustTheMarkerOnlyInItsCanonicalForm) {
    const std::string canonical = build_unbuilt_project_marker("Cave \"one\"", WorldKind::two_d).value();
    EXPECT_EQ(canonical,
              "{\n  \"projectName\": \"Cave \\\"one\\\"\",\n  \"schemaVersion\": \"zembrook.localUnbuiltProject.v2\",\n"
              "  \"worldKind\": \"2d\"\n}\n");
    const struct {
        const char* name;
        std::string bytes;
        std::optional<UnbuiltScaffold> expected;
    } rows[] = {
        {"canonical", canonical, UnbuiltScaffold{"Cave \"one\"", WorldKind::two_d}},
        {"unset world", build_unbuilt_project_marker("Été", WorldKind::unset).value(),
         UnbuiltScaffold{"Été", WorldKind::unset}},
        {"no final newline", canonical.substr(0, canonical.size() - 1), std::nullopt},
        {"compact", "{\"projectName\":\"Cave\",\"schemaVersion\":\"zembrook.localUnbuiltProject.v2\",\"worldKind\":\"2d\"}\n",
         std::nullopt},
        {"world kind missing",
         "{\n  \"projectName\": \"Cave\",\n  \"schemaVersion\": \"zembrook.localUnbuiltProject.v2\"\n}\n", std::nullopt},
        {"not json", "{", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file(dir / ".zembrook-unbuilt-project.json", row.bytes);
        auto root = bind(dir);
        auto marker = read_unbuilt_project_marker(root);
        ASSERT_TRUE(marker) << marker.error();
        EXPECT_EQ(*marker, row.expected);
    }
    EXPECT_EQ(build_unbuilt_project_marker("tab\there", WorldKind::two_d).error(), "stage_unbuilt_project_name_invalid");
}

TEST(CompatRecords, ReadTheProjectRecordByContent) {
    const struct {
        const char* record;
        bool made_here;
        WorldKind kind;
    } rows[] = {
        {"{\"schemaVersion\":\"zembrook.localProject.v1\",\"worldKind\":\"2d\"}", true, WorldKind::two_d},
        {"{\"schemaVersion\":\"zembrook.localProject.v1\",\"madeElsewhere\":\"yes\"}", true, WorldKind::three_d},
        {"{\"schemaVersion\":\"zembrook.localProject.v1\",\"madeElsewhere\":true,\"worldKind\":\"3d\"}", false,
         WorldKind::three_d},
        {"{\"schemaVersion\":1,\"worldKind\":\"2d\"}", false, WorldKind::three_d},  // not a record: the marker's kind
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.record);
        TempDir dir;
        write_file(dir / ".zembrook-project.json", row.record);
        write_file(dir / ".zembrook-unbuilt-project.json",
                   build_unbuilt_project_marker("Cave", WorldKind::three_d).value());
        auto root = bind(dir);
        EXPECT_EQ(is_project_made_here(root), row.made_here);
        EXPECT_EQ(read_project_world_kind(root), row.kind);
        EXPECT_TRUE(is_project_owned_by_app(root));  // the marker alone says so
    }
    TempDir plain;
    EXPECT_FALSE(is_project_owned_by_app(bind(plain)));
    write_file(plain / ".zembrook/received-play.json", "{}");
    EXPECT_TRUE(is_project_owned_by_app(bind(plain)));
    EXPECT_EQ(parse_world_kind_argument(" 3d ").value(), WorldKind::three_d);
    EXPECT_EQ(parse_world_kind_argument("unset").value(), WorldKind::unset);
    EXPECT_EQ(parse_world_kind_argument(std::nullopt).value(), WorldKind::unset);
    EXPECT_EQ(parse_world_kind_argument("3D").error(), "world_kind_unrecognised");
    EXPECT_EQ(build_new_project_record(WorldKind::three_d).value(),
              "{\n  \"schemaVersion\": \"zembrook.localProject.v1\",\n  \"worldKind\": \"3d\"\n}\n");
}

TEST(CompatRecords, TellAnUntouchedNewProjectFromTheCreatorsWork) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> extra;
        bool bound;
        bool untouched;
    } rows[] = {
        {"as staged", {}, false, true},
        {"with the program's own later files",
         {{".godot/uid_cache.bin", "x"},
          {"scenes/main.tscn.uid", "uid://abc"},
          {"addons/zembrook_editor/plugin.cfg", "[plugin]"},
          {"GAME-BRIEF.md", "brief"},
          {"stage_generated/zembrook_ground.gd", "x"},
          {".zembrook/app-addons.json", "{}"}},
         false,
         true},
        {"a file of the creator's", {{"notes.txt", "mine"}}, false, false},
        {"bound, with generated files", {{"stage_generated/zembrook_ground.gd", "x"}}, true, false},
        {"a changed main scene", {{"scenes/main.tscn", "[gd_scene format=3]\n"}}, false, false},
        {"a setting of the creator's",
         {{"project.godot", runtime::make_unbuilt_project_godot("Cave", WorldKind::three_d, "4.7").value() +
                                "\n[input]\njump={\n}\n"}},
         false,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        stage_new_project(dir, "Cave", WorldKind::three_d);
        for (const auto& [path, content] : row.extra) write_file(dir / path, content);
        if (row.bound) write_file(dir / ".zembrook/stage-capabilities/manifest.json", "{\"bindings\":[1]}");
        auto root = bind(dir);
        auto scaffold = classify_project_folder_contents(root);
        ASSERT_TRUE(scaffold) << scaffold.error();
        EXPECT_EQ(scaffold->has_value(), row.untouched);
        if (row.untouched) {
            EXPECT_EQ(read_untouched_project_name(root).value(), "Cave");
        }
    }
}

// The page sets the renderer of a new project right after making it: the
// project is still untouched whichever renderer it picked, as long as both
// keys hold it.
TEST(CompatRecords, ARendererChosenForANewProjectKeepsItUntouched) {
    const std::string method = "renderer/rendering_method=";
    const std::string mobile = "renderer/rendering_method.mobile=";
    const struct {
        const char* name;
        std::string renderer;  // written by the renderer write first, unless empty
        std::string from, to;  // then every `from` in project.godot becomes `to`
        bool untouched;
    } rows[] = {
        {"mobile", "mobile", "", "", true},
        {"compatibility", " gl_compatibility ", "", "", true},
        {"forward plus again", "forward_plus", "", "", true},
        {"the method line taken back out", "", method + "\"forward_plus\"\n", "", true},
        {"the two keys apart", "mobile", mobile + "\"mobile\"", mobile + "\"forward_plus\"", false},
        {"the override taken out", "", mobile + "\"forward_plus\"\n", "", false},
        {"a renderer Godot does not have, in both", "", "\"forward_plus\"", "\"vulkan\"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        stage_new_project(dir, "Cave", WorldKind::two_d);
        if (!row.renderer.empty()) {
            auto written = engines::apply_project_renderer(dir.str(), row.renderer);
            ASSERT_TRUE(written) << written.error();
        }
        std::string text = test::read_file(dir / "project.godot");
        if (!row.from.empty()) {
            ASSERT_NE(text.find(row.from), std::string::npos) << text;
            for (auto at = text.find(row.from); at != std::string::npos; at = text.find(row.from, at + row.to.size()))
                text.replace(at, row.from.size(), row.to);
            write_file(dir / "project.godot", text);
        }
        auto scaffold = classify_project_folder_contents(bind(dir));
        ASSERT_TRUE(scaffold) << scaffold.error();
        EXPECT_EQ(scaffold->has_value(), row.untouched) << text;
    }
}

TEST(CompatRecords, UntouchedProjectGodotComparesSettingsNotBytes) {
    using runtime::is_untouched_unbuilt_project_godot;
    const std::string made46 = runtime::make_unbuilt_project_godot("Cave", WorldKind::two_d, "4.6").value();
    EXPECT_NE(made46.find("[display]\nwindow/stretch/mode=\"canvas_items\"\n\n[physics]"), std::string::npos);
    const std::string ours = made46 +
                             "\n; a comment\n[autoload]\nStageGround=\"*res://stage_generated/zembrook_ground.gd\"\n"
                             "[editor_plugins]\nenabled=PackedStringArray(\"res://addons/zembrook_editor/plugin.cfg\")\n"
                             "[filesystem]\nimport/blender/enabled=false\n[zembrook]\nanything=1\n";
    const struct {
        const char* name;
        std::string text;
        bool untouched;
    } rows[] = {
        {"4.6 with the program's settings", ours, true},
        {"an owned name pointing elsewhere", ours + "[autoload]\nStagePlayAgent=\"*res://elsewhere.gd\"\n", false},
        {"another autoload of the creator's", made46 + "[autoload]\nMine=\"*res://mine.gd\"\n", false},
        {"a plug-in of the creator's",
         made46 + "[editor_plugins]\nenabled=PackedStringArray(\"res://addons/zembrook_editor/plugin.cfg\", "
                  "\"res://addons/mine/plugin.cfg\")\n",
         false},
        {"a renamed project", runtime::make_unbuilt_project_godot("Other", WorldKind::two_d, "4.7").value(), false},
        {"a repeated key", made46 + "[physics]\n3d/physics_engine=\"Jolt Physics\"\n", false},
        {"a line that is no setting", made46 + "stray\n", false},
        {"not UTF-8", made46 + "; \xff\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto answer = is_untouched_unbuilt_project_godot(row.text, "Cave", WorldKind::two_d);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, row.untouched);
    }
    EXPECT_EQ(runtime::make_unbuilt_project_godot("a\x7f", WorldKind::two_d, "4.7").error(),
              "stage_unbuilt_project_name_invalid");
}

TEST(CompatRecords, FindStageCapabilityFilesEvenWhileBeingWritten) {
    EXPECT_EQ(final_path_of_temporary(".zembrook/stage-capabilities/.manifest.json.zembrook-tmp-x1"),
              ".zembrook/stage-capabilities/manifest.json");
    EXPECT_EQ(final_path_of_temporary("a/b.bin.partial"), "a/b.bin");
    EXPECT_EQ(final_path_of_temporary("plain"), "plain");
    EXPECT_EQ(app_data_file_label(".zembrook/" + std::string(120, 'a')), std::string(120, 'a'));
    EXPECT_EQ(app_data_file_label(".zembrook/" + std::string(121, 'a')), "other");
    EXPECT_EQ(app_data_file_label(".zembrook/a b"), "other");

    TempDir dir;
    auto root = bind(dir);
    EXPECT_EQ(find_app_data_file(root), std::nullopt);
    write_file(dir / ".zembrook/other.json", "{}");
    EXPECT_EQ(find_app_data_file(root), std::nullopt);
    write_file(dir / ".zembrook/stage-capabilities/.manifest.json.zembrook-tmp-x1", "{");
    EXPECT_EQ(find_app_data_file(root), "stage-capabilities/.manifest.json.zembrook-tmp-x1");
    EXPECT_FALSE(has_stage_capability_bindings(root));
    EXPECT_EQ(read_stage_capabilities_identity(root), std::nullopt);
    write_file(dir / ".zembrook/stage-capabilities/manifest.json", "{\"projectIdentity\":\" \",\"bindings\":[]}");
    EXPECT_FALSE(has_stage_capability_bindings(root));
    EXPECT_EQ(read_stage_capabilities_identity(root), std::nullopt);
    write_file(dir / ".zembrook/stage-capabilities/manifest.json", "{\"projectIdentity\":\"zbp_a1\",\"bindings\":[{}]}");
    EXPECT_TRUE(has_stage_capability_bindings(root));
    EXPECT_EQ(read_stage_capabilities_identity(root), "zbp_a1");
}

TEST(CompatWorldKind, DecidesFromTheRecordTheMainSceneOrTheCount) {
    const std::string node2d = "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n";
    const std::string node3d = "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node3D\"]\n";
    const std::string plain = "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node\"]\n";
    const std::string main_is = "[application]\nrun/main_scene=\"res://main.tscn\"\n";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string expected;
    } rows[] = {
        {"the record wins",
         {{".zembrook-project.json", "{\"schemaVersion\":\"zembrook.localProject.v1\",\"worldKind\":\"2d\"}"},
          {"project.godot", main_is},
          {"main.tscn", node3d}},
         "2d"},
        {"the main scene's root", {{"project.godot", main_is}, {"main.tscn", node3d}, {"other.tscn", node2d}}, "3d"},
        {"counted past a plain root",
         {{"project.godot", main_is},
          {"main.tscn", plain + "[node name=\"S\" type=\"Sprite2D\" parent=\".\"]\n"},
          {"addons/x/three.tscn", node3d},
          {".hidden/three.tscn", node3d},
          {"notes.tscn.txt", node3d}},
         "2d"},
        {"both kinds",
         {{"project.godot", main_is}, {"main.tscn", plain}, {"a.tscn", node2d}, {"b/c.tscn", node3d}},
         "error:project_world_kind_undecided:root=Node;nodes2d=1;nodes3d=1"},
        {"an instanced root",
         {{"project.godot", main_is},
          {"main.tscn",
           "[gd_scene format=3]\n[ext_resource type=\"PackedScene\" path=\"res://inner.tscn\" id=\"2_a\"]\n"
           "[node name=\"Main\" instance=ExtResource(\"2_a\")]\n"},
          {"inner.tscn", node3d}},
         "3d"},
        {"two scenes instancing each other",
         {{"project.godot", main_is},
          {"main.tscn", "[ext_resource path=\"res://b.tscn\" id=\"1\"]\n[node name=\"A\" instance=ExtResource(\"1\")]\n"},
          {"b.tscn", "[ext_resource path=\"res://main.tscn\" id=\"1\"]\n[node name=\"B\" instance=ExtResource(\"1\")]\n"}},
         "error:project_world_kind_undecided:root=instance;nodes2d=0;nodes3d=0"},
        {"no root node", {{"project.godot", main_is}, {"main.tscn", "[node name=\"x\" parent=\".\"]\n"}},
         "error:project_main_scene_has_no_root_node"},
        {"a main scene given by uid",
         {{"project.godot", "run/main_scene=\"uid://b4k\"\n"},
          {"levels/start.tscn", "[gd_scene format=3 uid=\"uid://b4k\"]\n\n[node name=\"M\" type=\"Node3D\"]\n"}},
         "3d"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const auto& [path, content] : row.files) write_file(dir / path, content);
        auto root = bind(dir);
        auto kind = decide_project_world_kind(root);
        std::string got = kind ? std::string(world_kind_text(*kind).value_or("unset")) : "error:" + kind.error();
        EXPECT_EQ(got, row.expected);
    }
    TempDir none;
    write_file(none / "project.godot", "config_version=5\n");
    auto missing = decide_project_world_kind(bind(none));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("project_main_scene_unreadable:scenes/main.tscn:")) << missing.error();
}

TEST(GodotUid, FindsTheFileThatDeclaresAUid) {
    TempDir dir;
    write_file(dir / "scripts/player.gd.uid", "uid://cplayer\n");
    write_file(dir / "scenes/level.tscn", "[gd_scene load_steps=2 format=3 uid=\"uid://clevel\"]\n");
    write_file(dir / ".godot/hidden.tscn", "[gd_scene format=3 uid=\"uid://chidden\"]\n");
    write_file(dir / "body.tres", "; first line\n[gd_resource uid=\"uid://cbody\"]\n");
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://cplayer"), "res://scripts/player.gd");
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://clevel"), "res://scenes/level.tscn");
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://chidden"), std::nullopt);
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://cbody"), std::nullopt);  // only the first line counts
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://NOT-VALID"), std::nullopt);
    // A link to a folder is entered once, also when it loops back.
    fs::create_directory_symlink(dir.path(), dir / "scenes/loop");
    EXPECT_EQ(resolve_uid_path(dir.str(), "uid://cmissing"), std::nullopt);
}

}  // namespace
}  // namespace zembrook::compat
