#include "process/godot_texts.hpp"

#include <gtest/gtest.h>

namespace zembrook::test {
namespace {

using process::ImportTarget;
using process::PathRedaction;

TEST(GodotTexts, RedactionTableLongestFirstWithoutDuplicatesOrShortPaths) {
    EXPECT_EQ(process::build_path_redactions({"/home/ann/game/"}, std::nullopt, std::nullopt, "/home/ann"),
              (std::vector<PathRedaction>{{"/home/ann/game", "res://"}, {"/home/ann", "%USERPROFILE%"}}));
    EXPECT_EQ(process::build_path_redactions({"/home/ann"}, "/", "C:\\Users", "/home/ann"),
              (std::vector<PathRedaction>{{"/home/ann", "res://"}}));
    EXPECT_EQ(process::build_path_redactions({}, "\\\\?\\C:\\Godot\\x", "/opt/b", std::nullopt),
              (std::vector<PathRedaction>{{"C:/Godot/x", "<engine>"}, {"/opt/b", "<support>"}}));
}

TEST(GodotTexts, ImportTargets) {
    EXPECT_EQ(process::import_target_list({"Scenes\\Main.TSCN", "/icon.svg", "data/level-1.json.bak", "notes/read-me",
                                           "a/b.c-d", ".hidden", "name."}),
              (std::vector<ImportTarget>{{"res://Scenes/Main.TSCN", "tscn"},
                                         {"res://icon.svg", "svg"},
                                         {"res://data/level-1.json.bak", "bak"},
                                         {"res://notes/read-me", "file"},
                                         {"res://a/b.c-d", "file"},
                                         {"res://.hidden", "file"},
                                         {"res://name.", ""}}));
}

TEST(GodotTexts, RenderingMethodAndOwnedRows) {
    EXPECT_EQ(process::read_declared_rendering_method("[rendering]\nrenderer/rendering_method=  \"forward_plus\"  \n"),
              std::optional<std::string>("forward_plus"));
    EXPECT_EQ(process::read_declared_rendering_method("[rendering]\nrenderer/rendering_method=\"mobile\"\n"),
              std::optional<std::string>("mobile"));
    EXPECT_FALSE(process::read_declared_rendering_method("[rendering]\nrenderer/rendering_method=\"\"\n"));
    EXPECT_FALSE(process::read_declared_rendering_method("[application]\nx=1\n"));
    EXPECT_EQ(process::owned_autoload_rows({"Stage"}),
              (std::vector<process::OwnedSettingRow>{{"autoload/Stage", "an autoload the app puts back on every Play"}}));
    EXPECT_EQ(process::owned_setting_rows({std::nullopt, "a/b", "c/d"}, {"c/d"}),
              (std::vector<process::OwnedSettingRow>{
                  {"a/b", "a setting the app writes every time the game opens in the editor"}}));
}

}  // namespace
}  // namespace zembrook::test
