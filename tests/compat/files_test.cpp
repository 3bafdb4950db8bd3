// The checks that read the project's files, on real folders.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compat/csharp.hpp"
#include "compat/gdextension.hpp"
#include "compat/main_scene.hpp"
#include "path_policy/project_entry.hpp"
#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::compat {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// The index of a folder as the inspection lists it: every entry, links not followed.
ProjectFileIndex index_of(const fs::path& root) {
    ProjectFileIndex index;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        index.insert(fs::relative(it->path(), root).generic_string());
    }
    return index;
}

// A 20-byte ELF header start: class, byte order and machine as given.
std::string elf(unsigned char elf_class, unsigned char order, unsigned short machine) {
    std::string bytes = "\x7F" "ELF";
    bytes += static_cast<char>(elf_class);
    bytes += static_cast<char>(order);
    bytes.resize(18, '\0');
    bytes += static_cast<char>(machine & 0xFF);
    bytes += static_cast<char>(machine >> 8);
    bytes += std::string(44, '\0');
    return bytes;
}

const EngineNumbers kEngine{4, 7, 2};

TEST(CompatElf, KnowsA64BitX86Library) {
    const struct {
        std::string bytes;
        bool x86_64;
    } cases[] = {
        {elf(2, 1, 62), true},
        {elf(2, 1, 183), false},  // arm64
        {elf(1, 1, 62), false},   // 32-bit
        {elf(2, 2, 62), false},   // big-endian
        {elf(2, 1, 62).substr(0, 19), false},
        {"MZ" + std::string(30, '\0'), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(is_x86_64_elf_header(cases[i].bytes), cases[i].x86_64) << i;
}

TEST(CompatGdextension, LooksForALoadableLinuxLibrary) {
    const std::string ext = "addons/x/x.gdextension";
    const struct {
        std::string libraries;
        std::map<std::string, std::string> files;
        std::optional<std::string> id;
        std::string reason;
    } cases[] = {
        {"[configuration]\ncompatibility_minimum=4.0\n", {}, "gdextension.no_libraries",
         "its .gdextension lists no native libraries"},
        {"[configuration]\ncompatibility_minimum=4.9\n[libraries]\nmacos=\"a.dylib\"\n", {},
         "gdextension.engine_too_old", "it is only compatible with Godot 4.9.0 or later, and this Godot is 4.7.2"},
        {"[libraries]\nwindows.x86_64=\"a.dll\"\nmacos=\"a.dylib\"\n", {}, "gdextension.no_linux",
         "it ships no Linux library"},
        {"[libraries]\nlinux.arm64=\"a.so\"\n", {}, "gdextension.no_x86_64_tag",
         "it ships no 64-bit (x86_64) Linux library"},
        {"[libraries]\nlinux.x86_64=\"res://bin/lib.so\"\n", {}, "gdextension.library_missing",
         "its Linux library bin/lib.so is not found"},
        {"[libraries]\nlinux.x86_64=\"../../../lib.so\"\n", {}, "gdextension.library_missing",
         "its Linux library ../../../lib.so is outside the project"},
        {"[libraries]\nlinux.x86_64=\"/usr/lib/x.so\"\n", {}, "gdextension.library_missing",
         "its Linux library /usr/lib/x.so is outside the project"},
        // An arm64 build under an x86_64 key; a later missing file does not hide that.
        {"[libraries]\nlinux.debug.x86_64=\"arm.so\"\nlinux.release.x86_64=\"gone.so\"\n",
         {{"addons/x/arm.so", elf(2, 1, 183)}}, "gdextension.arch",
         "its Linux library addons/x/arm.so is not a 64-bit (x86_64) shared object"},
        {"[libraries]\nlinux.debug.x86_64=\"arm.so\"\nlinux.release.x86_64=\"../../lib.so\"\n",
         {{"addons/x/arm.so", elf(2, 1, 183)}, {"lib.so", elf(2, 1, 62)}}, std::nullopt, ""},
        {"[libraries]\nlinux.x86_64=\"lib.so\"\n[dependencies]\nlinux.x86_64={\"dep.so\": \"\", \"gone.so\": \"\"}\n"
         "windows.x86_64={\"nowhere.dll\": \"\"}\n",
         {{"addons/x/lib.so", elf(2, 1, 62)}, {"addons/x/dep.so", "x"}}, "gdextension.missing_dependency",
         "addons/x/gone.so, a library its own library needs, is not found"},
        {"[libraries]\nlinux.x86_64=\"lib.so\"\n[dependencies]\nlinux.x86_64={\"dep.so\": \"\"}\n",
         {{"addons/x/lib.so", elf(2, 1, 62)}, {"addons/x/dep.so", "x"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / ext, c.libraries);
        for (const auto& [path, bytes] : c.files) write_file(dir / path, bytes);
        auto root = open_project_root(dir.str());
        ASSERT_TRUE(root.has_value()) << root.error();
        auto problem = extension_load_problem(*root, ext, parse_godot_config_text(c.libraries), index_of(dir.path()),
                                              kEngine);
        EXPECT_EQ(problem ? std::optional<std::string>(problem->id) : std::nullopt, c.id) << c.libraries;
        if (problem) { EXPECT_EQ(problem->reason, c.reason) << c.libraries; }
    }
}

TEST(CompatGdextension, ALibraryThatIsNoFileIsMissing) {
    TempDir dir;
    const std::string text = "[libraries]\nlinux.x86_64=\"lib.so\"\n";
    write_file(dir / "x.gdextension", text);
    ASSERT_EQ(::mkfifo((dir / "lib.so").c_str(), 0600), 0);
    auto root = open_project_root(dir.str());
    ASSERT_TRUE(root.has_value());
    auto problem =
        extension_load_problem(*root, "x.gdextension", parse_godot_config_text(text), index_of(dir.path()), kEngine);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->id, "gdextension.library_missing");
}

TEST(CompatGdextension, NamesAnExtensionByItsNearestAddon) {
    TempDir dir, outside;
    write_file(dir / "addons/cool/plugin.cfg", "[plugin]\nname=\"Cool Plugin\"\nversion=\"1.2\"\n");
    write_file(dir / "addons/cool/a/b/x.gdextension", "");
    write_file(dir / "addons/cool/a/plugin.cfg", "[plugin]\nversion=\"9\"\n");  // no name: look further up
    write_file(dir / "addons/bare/plugin.cfg", "[plugin]\nname=\"Bare\"\n");
    write_file(outside / "plugin.cfg", "[plugin]\nname=\"Linked\"\n");
    ASSERT_EQ(::mkfifo((dir / "addons/pipe.cfg").c_str(), 0600), 0);
    auto root = open_project_root(dir.str());
    ASSERT_TRUE(root.has_value());
    const ProjectFileIndex index = index_of(dir.path());
    const LinkedFileIndex linked = {{"linked/plugin.cfg", (outside / "plugin.cfg").string()},
                                    {"pipe/plugin.cfg", (dir / "addons/pipe.cfg").string()}};
    ProjectFileIndex with_links = index;
    with_links.insert({"linked/plugin.cfg", "pipe/plugin.cfg"});
    const struct {
        std::string path, name;
    } cases[] = {
        {"addons/cool/a/b/x.gdextension", "Cool Plugin 1.2"},
        {"addons/bare/bin/x.gdextension", "Bare"},
        {"linked/x.gdextension", "Linked"},
        {"pipe/x.gdextension", "pipe/x.gdextension"},
        {"top.gdextension", "top.gdextension"},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_display_name(*root, linked, with_links, c.path), c.name) << c.path;
    auto failed = read_indexed_project_file(linked, *root, "pipe/plugin.cfg");
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("project_linked_read_failed:")) << failed.error();
}

TEST(CompatCsharp, TellsACsharpGameFromLeftovers) {
    const std::string kPlays =
        "No scene, resource, script or autoload uses a C# script, and the bundled Godot ignores the rest, so the "
        "game plays.";
    const struct {
        std::map<std::string, std::string> files;
        std::optional<std::string> id;
        std::string detail_start;
    } cases[] = {
        {{{"project.godot", "config_version=5\n"},
          {"Player.cs", "class Player {}"},
          {"Game.csproj", "<Project/>"},
          {"scenes/main.tscn",
           "[ext_resource type=\"Script\" path=\"res://Player.cs\" id=\"1\"]\n[node]\nscript = ExtResource(\"1\")\n"}},
         "dotnet.csharp",
         "res://scenes/main.tscn uses res://Player.cs, a C# script. Play builds the C# project first;"},
        {{{"project.godot", "[application]\nconfig/features=PackedStringArray(\"4.7\", \"C#\", \"Forward Plus\")\n"},
          {"Player.cs", ""}},
         "dotnet.csharp",
         "project.godot marks this a C# project in config/features and it carries C# scripts (Player.cs)."},
        {{{"project.godot", "[dotnet]\n"}}, "dotnet.unused", "project.godot has a [dotnet] section. " + kPlays},
        {{{"project.godot", "config_version=5\n"},
          {"scenes/a.tscn", "path=\"res://addons/zembrook_rooms/thing.cs\""},
          {"addons/zembrook_rooms/thing.cs", ""},
          {"x.csproj", ""}},
         "dotnet.unused", "C# files nothing in the game uses: x.csproj. " + kPlays},
        {{{"a.cs", ""}, {"b.cs", ""}, {"c.cs", ""}, {"d.cs", ""}, {"e.cs", ""}, {"f.cs", ""}, {"g.cs", ""},
          {"G.csproj", ""}},
         "dotnet.unused", "C# files nothing in the game uses: a.cs, b.cs, c.cs, d.cs, e.cs and 3 more. " + kPlays},
        {{{"raw/.gdignore", ""}, {"raw/tool.cs", ""}, {"scenes/m.tscn", "res://raw/tool.cs"}}, std::nullopt, ""},
        {{{"project.godot", "config_version=5\n"}, {"main.gd", "extends Node"}}, std::nullopt, ""},
        {{{"Scripts/Enemy.CS", ""}, {"main.gd", "load(\"res://Scripts/Enemy.CS\")"}}, "dotnet.csharp",
         "res://main.gd uses res://Scripts/Enemy.CS, a C# script."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string context;
        for (const auto& [path, text] : c.files) {
            write_file(dir / path, text);
            context += path + " ";
        }
        GodotConfig config;
        if (auto it = c.files.find("project.godot"); it != c.files.end()) config = parse_godot_config_text(it->second);
        auto root = open_project_root(dir.str());
        ASSERT_TRUE(root.has_value());
        Findings findings;
        check_csharp(*root, {}, config, index_of(dir.path()), findings);
        if (!c.id) {
            EXPECT_TRUE(findings.empty()) << context;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << context;
        EXPECT_EQ(findings[0].id, *c.id) << context;
        EXPECT_TRUE(findings[0].detail.starts_with(c.detail_start)) << context << "\n" << findings[0].detail;
    }
}

TEST(CompatCsharp, ReadsLinkedFilesByTheirAbsolutePath) {
    TempDir dir, outside;
    write_file(dir / "Player.cs", "");
    write_file(outside / "main.tscn", "path=\"res://Player.cs\"");
    fs::create_directory_symlink(outside.path(), dir / "linked");
    auto root = open_project_root(dir.str());
    ASSERT_TRUE(root.has_value());
    ProjectFileIndex index = {"Player.cs", "linked", "linked/main.tscn"};
    LinkedFileIndex linked = {{"linked/main.tscn", (outside / "main.tscn").string()}};
    Findings findings;
    check_csharp(*root, linked, GodotConfig{}, index, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].detail.starts_with("res://linked/main.tscn uses res://Player.cs")) << findings[0].detail;
}

TEST(CompatMainScene, SaysWhetherPlayCanStart) {
    TempDir outside;
    write_file(outside / "far.tscn", "[gd_scene]");
    const struct {
        std::string main_scene;  // the line, or empty for none
        std::map<std::string, std::string> files;
        std::map<std::string, std::string> links;  // path -> target ("@" = the outside folder)
        std::string id;
        std::string detail_start;
    } cases[] = {
        {"run/main_scene=\"res://scenes/main.tscn\"", {{"scenes/main.tscn", ""}}, {}, "run.main_scene",
         "run/main_scene resolves to an existing scene (res://scenes/main.tscn)."},
        {"", {}, {}, "run.main_scene_unset", "No main scene has ever been defined. Run Current Scene (F6)"},
        {"run/main_scene=\"\"", {}, {}, "run.main_scene_unset", "No main scene has ever been defined."},
        {"run/main_scene=\"res://gone.tscn\"", {}, {}, "run.main_scene_unset",
         "Selected scene 'res://gone.tscn' does not exist."},
        {"run/main_scene=\"user://main.tscn\"", {}, {}, "run.main_scene_unset",
         "Selected scene 'user://main.tscn' is not in this project."},
        {"run/main_scene=\"uid://abc\"", {}, {}, "run.main_scene_unset", "Selected scene 'uid://abc' does not exist."},
        {"run/main_scene=\"uid://main\"", {{"real.tscn", ""}}, {}, "run.main_scene",
         "run/main_scene resolves to an existing scene (res://real.tscn)."},
        {"run/main_scene=\"uid://BAD!\"", {}, {}, "run.main_scene_unset", "Selected scene 'uid://BAD!' does not exist."},
        {"run/main_scene=\"res://scenes\"", {{"scenes/x", ""}}, {}, "run.main_scene_unset",
         "Selected scene 'res://scenes' does not exist."},
        {"run/main_scene=\"res://alias.tscn\"", {{"real.tscn", ""}}, {{"alias.tscn", "real.tscn"}}, "run.main_scene",
         "run/main_scene resolves to an existing scene (res://alias.tscn) through a junction or symbolic link in "
         "the project."},
        {"run/main_scene=\"res://far/far.tscn\"", {}, {{"far", "@"}}, "run.main_scene_outside_project",
         "run/main_scene (res://far/far.tscn) is a junction or symbolic link to " +
             fs::canonical(outside / "far.tscn").string() +
             ", outside the project's folder."},
    };
    UidResolver uids = [](std::string_view uid) -> std::optional<std::string> {
        if (uid == "uid://main") return "res://real.tscn";
        return std::nullopt;
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "project.godot", "config_version=5\n[application]\n" + c.main_scene + "\n");
        for (const auto& [path, text] : c.files) write_file(dir / path, text);
        for (const auto& [path, target] : c.links) {
            fs::create_symlink(target == "@" ? outside.path() : fs::path(target), dir / path);
        }
        auto root = open_project_root(dir.str());
        ASSERT_TRUE(root.has_value());
        Findings findings;
        check_main_scene(*root, dir.str(), findings, uids);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].id, c.id) << c.main_scene;
        EXPECT_EQ(findings[0].category, "run");
        EXPECT_TRUE(findings[0].detail.starts_with(c.detail_start)) << c.main_scene << "\n" << findings[0].detail;
    }
    TempDir empty;
    auto root = open_project_root(empty.str());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(main_scene_finding(resolve_main_scene(*root, empty.str())).detail.substr(0, 47),
              "The main scene cannot be run (native_play_no_pr");
}

TEST(ProjectEntry, FollowsLinksInsideAndOut) {
    TempDir dir, outside;
    write_file(dir / "real/a.gd", "");
    write_file(outside / "b.gd", "");
    fs::create_directory_symlink("real", dir / "inside");
    fs::create_directory_symlink(outside.path(), dir / "out");
    const std::string out_path = fs::canonical(outside / "b.gd").string();
    const struct {
        std::string relative;
        ProjectEntryLocation where;
    } cases[] = {
        {"inside/a.gd", {ProjectEntryPlace::present, {}}},
        {"out/b.gd", {ProjectEntryPlace::outside, out_path}},
        {"inside/none.gd", {}},
        {"inside/../real/a.gd", {}},
        {"./real/a.gd", {}},
        {"real//a.gd", {}},
        {"real/a.gd", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(locate_project_entry(dir.str(), c.relative), c.where) << c.relative;
}

}  // namespace
}  // namespace zembrook::compat
