#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "path_policy/godot_config.hpp"
#include "path_policy/godot_recent_projects.hpp"
#include "path_policy/panic_record_folder.hpp"
#include "path_policy/project_card.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

TEST(GodotConfig, ParsesSectionsAndUnquotesValues) {
    auto config = parse_godot_config_text(
        "\xEF\xBB\xBF; comment\r\nconfig_version=5\r\n\n[application]\n# another\nconfig/name = \"My \\\"Game\\\"\"  \n"
        "config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\nnot a key\n[ rendering ]\nx=1\n[empty]\n"
        "[input] ; keys\nk = \"a=b\"\ny=first\n=x\nkey=\ny=second\n[]\n\u3000spaced\u00a0=\u2003v\u2028\n[rendering]\nz=2");
    EXPECT_EQ(config.top, (GodotConfigSection{{"config_version", "5"}}));
    const auto& app = config.sections.at("application");
    EXPECT_EQ(app.at("config/name"), "\"My \\\"Game\\\"\"");
    EXPECT_EQ(godot_config_string(&app, "config/name"), "My \"Game\"");
    EXPECT_EQ(godot_config_string(&app, "missing"), std::nullopt);
    EXPECT_EQ(godot_config_string(config.section("nowhere"), "config/name"), std::nullopt);
    // A header that does not end in ']' is skipped, so its keys stay in [empty];
    // a repeated header continues its section.
    EXPECT_EQ(config.sections.at("rendering"), (GodotConfigSection{{"x", "1"}, {"z", "2"}}));
    EXPECT_EQ(config.sections.at("empty"),
              (GodotConfigSection{{"", "x"}, {"k", "\"a=b\""}, {"key", ""}, {"y", "second"}}));
    EXPECT_EQ(config.sections.at(""), (GodotConfigSection{{"spaced", "v"}}));
    EXPECT_EQ(config.sections.count("input"), 0u);

    const struct {
        std::string raw, text;
    } unescapes[] = {
        {"\"a\\\\b\"", "a\\b"}, {"  \"x\"  ", "x"}, {"\"", "\""}, {"plain", "plain"}, {"\"\\\\\\\"\"", "\\\""},
    };
    for (const auto& c : unescapes) EXPECT_EQ(unescape_godot_string(c.raw), c.text) << c.raw;
    GodotConfigSection blank{{"config/name", "\"   \""}};
    EXPECT_EQ(godot_config_string(&blank, "config/name"), std::nullopt);
}

TEST(GodotConfig, SetsOneValueAndKeepsEveryOtherByte) {
    struct Case {
        std::string_view text;
        std::string_view out;
    } cases[] = {
        // replaced in place; spaces around "=", odd endings and no last line feed kept
        {"; c\n[application]\r\nrun/main_scene = \"res://old.tscn\"\r\nconfig/name=\"G\"\n[x]\nk=1",
         "; c\n[application]\r\nrun/main_scene=\"res://new.tscn\"\r\nconfig/name=\"G\"\n[x]\nk=1"},
        // the last line, without a line feed
        {"[application]\nrun/main_scene=\"res://old.tscn\"", "[application]\nrun/main_scene=\"res://new.tscn\""},
        // a longer key that begins alike, and the key in another section, are left alone
        {"[other]\nrun/main_scene=1\n[application]\nrun/main_scene_x=2\n",
         "[other]\nrun/main_scene=1\n[application]\nrun/main_scene=\"res://new.tscn\"\nrun/main_scene_x=2\n"},
        // a repeat would win when read, so it goes
        {"[application]\nrun/main_scene=\"a\"\nb=1\nrun/main_scene=\"c\"\nd=2\n",
         "[application]\nrun/main_scene=\"res://new.tscn\"\nb=1\nd=2\n"},
        // a header on the last line
        {"a=1\r\n[application]", "a=1\r\n[application]\r\nrun/main_scene=\"res://new.tscn\"\r\n"},
        // no section: added after a blank line
        {"config_version=5", "config_version=5\n\n[application]\n\nrun/main_scene=\"res://new.tscn\"\n"},
        {"config_version=5\n\n", "config_version=5\n\n[application]\n\nrun/main_scene=\"res://new.tscn\"\n"},
        {"", "[application]\n\nrun/main_scene=\"res://new.tscn\"\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set_godot_config_value(c.text, "application", "run/main_scene", quote_godot_string("res://new.tscn")),
                  c.out)
            << c.text;
    }
    EXPECT_EQ(quote_godot_string("a\"b\\c\nd\te"), "\"a\\\"b\\\\c\\nd\\te\"");
    EXPECT_EQ(unescape_godot_string(quote_godot_string("a \"q\" \\ b")), "a \"q\" \\ b");
}

TEST(GodotConfig, ByteOrderMarkOnlyWhenTextIsLonger) {
    EXPECT_EQ(parse_godot_config_text("\xEF\xBB\xBF" "a=1").top.at("a"), "1");
    // Exactly the mark and nothing else: kept, and it is no key line.
    EXPECT_TRUE(parse_godot_config_text("\xEF\xBB\xBF").top.empty());
}

TEST(GodotConfig, ReadsTheProjectFacts) {
    const struct {
        std::string text;
        std::optional<std::string> method;
        std::int64_t version;
        std::set<std::string> series;
        std::optional<std::string> newest;
    } cases[] = {
        {"config_version=5\n[application]\nconfig/features=PackedStringArray(\"4.2\", \"4.10\", \"Forward Plus\")\n"
         "[rendering]\nrenderer/rendering_method=\"mobile\"",
         "mobile", 5, {"4.10", "4.2"}, "4.10"},
        {"config_version=\"5\"\n[rendering]\nrenderer/rendering_method=\"\"", std::nullopt, 5, {}, std::nullopt},
        {"config_version=\n[rendering]\nrenderer/rendering_method=\"\"gl_compatibility\"", "gl_compatibility", 5, {},
         std::nullopt},
        {"config_version=five", std::nullopt, 5, {}, std::nullopt},
        {"config_version=-3", std::nullopt, -3, {}, std::nullopt},
        {"config_version=+4", std::nullopt, 4, {}, std::nullopt},
        {"config_version=99999999999999999999", std::nullopt, 5, {}, std::nullopt},
        {"config_version=-9223372036854775808", std::nullopt, INT64_MIN, {}, std::nullopt},
        {"[application]\nconfig_version=3", std::nullopt, 5, {}, std::nullopt},
        {"[application]\nconfig/features=PackedStringArray(\"4.3\", \"4.3.1\", \"4\", \".3\", \"4.\", \"10.0x\")",
         std::nullopt, 5, {"10.0x", "4.3", "4.3.1"}, "10.0x"},
        {"[application]\nconfig/features=PackedStringArray(\"4.2\", \"4.2.1\")", std::nullopt, 5, {"4.2", "4.2.1"},
         "4.2.1"},
        {"[application]\nconfig/features=PackedStringArray(\"99999999999.1\", \"3.5\")", std::nullopt, 5,
         {"3.5", "99999999999.1"}, "3.5"},
    };
    for (const auto& c : cases) {
        auto config = parse_godot_config_text(c.text);
        EXPECT_EQ(project_rendering_method(config), c.method) << c.text;
        EXPECT_EQ(project_config_version(config), c.version) << c.text;
        auto series = declared_engine_series(config);
        EXPECT_EQ(series, c.series) << c.text;
        EXPECT_EQ(newest_engine_series(series), c.newest) << c.text;
    }
}

class RecentProjects : public ::testing::Test {
protected:
    // A project folder with a project.godot and a chosen time.
    std::string project(const std::string& name, std::optional<time_t> seconds, const std::string& godot = "") {
        fs::path folder = dir_.path() / name;
        write_file(folder / "project.godot", godot);
        if (seconds) {
            struct timespec times[2] = {{*seconds, 0}, {*seconds, 0}};
            ::utimensat(AT_FDCWD, (folder / "project.godot").c_str(), times, 0);
        }
        return folder.string();
    }
    std::string list(const std::string& text) {
        fs::path file = dir_.path() / ("projects" + std::to_string(++lists_) + ".cfg");
        write_file(file, text);
        return file.string();
    }
    static std::vector<std::string> folders(const std::vector<GodotRecentProject>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) {
            std::string path = r.folderPath;
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            out.push_back(fs::path(path).filename().string() + (r.favorite ? "*" : ""));
        }
        return out;
    }
    TempDir dir_{"zembrook-recent"};
    int lists_ = 0;
};

TEST_F(RecentProjects, ReadsListsInOrderWithFavouritesAndNewestFirst) {
    std::string old_one = project("old", 1000, "[application]\nconfig/name=\"Old\"\n");
    std::string new_one = project("new", 2000);
    std::string fav = project("fav", 100);
    std::string second = project("second", 3000);
    std::string cfg = list("\xEF\xBB\xBF[" + old_one + "]\r\n\n[" + new_one + "/]\nfavorite=false\n[" + fav +
                           "]\n[   ]\n  favorite =  true  \n[relative/path]\nfavorite=true\n[" + new_one +
                           "]\n[/nowhere]\n");
    std::string cfg2 = list("[" + second + "]\nfavorite=TRUE\n[" + old_one + "]\n");
    auto records = read_godot_recent_projects({cfg, dir_.str() + "/missing.cfg", cfg2});
    // The blank header leaves "fav" current, so the favorite line after it is fav's.
    EXPECT_EQ(folders(records), (std::vector<std::string>{"fav*", "second", "new", "old"}));
    EXPECT_EQ(records[2].folderPath, new_one + "/");  // the first spelling wins, slash kept
    EXPECT_EQ(records[3].name, "Old");
    EXPECT_EQ(records[3].lastEditedMs, 1'000'000u);
    EXPECT_EQ(records[1].name, std::nullopt);
}

TEST_F(RecentProjects, AKnownTimeComesBeforeAnUnknownOne) {
    std::string timed = project("timed", 10);
    std::string untimed = project("untimed", std::nullopt);
    // A folder whose project.godot is a link still counts (links are followed),
    // but its time then comes from the link's target.
    fs::remove(fs::path(untimed) / "project.godot");
    fs::create_symlink(dir_.path() / "nowhere", fs::path(untimed) / "project.godot");
    EXPECT_EQ(folders(read_godot_recent_projects({list("[" + untimed + "]\n[" + timed + "]\n")})),
              std::vector<std::string>{"timed"});
    write_file(dir_.path() / "nowhere", "");
    struct timespec before_epoch[2] = {{-10, 0}, {-10, 0}};
    ::utimensat(AT_FDCWD, (dir_.path() / "nowhere").c_str(), before_epoch, 0);
    EXPECT_EQ(folders(read_godot_recent_projects({list("[" + untimed + "]\n[" + timed + "]\n")})),
              (std::vector<std::string>{"timed", "untimed"}));
}

TEST_F(RecentProjects, KeepsAtMostTwoHundred) {
    std::string text;
    for (int i = 0; i < 201; ++i) text += "[" + project("p" + std::to_string(i), 1000 + i) + "]\n";
    auto records = read_godot_recent_projects({list(text)});
    ASSERT_EQ(records.size(), 200u);
    EXPECT_EQ(fs::path(records.front().folderPath).filename(), "p199");  // newest of the first 200
    EXPECT_EQ(fs::path(records.back().folderPath).filename(), "p0");
}

TEST_F(RecentProjects, ALatestFsCacheCountsAsTheLastEdit) {
    std::string folder = project("cached", 1000);
    write_file(fs::path(folder) / ".fscache", "");
    struct timespec times[2] = {{5000, 7'000'000}, {5000, 7'000'000}};
    ::utimensat(AT_FDCWD, (fs::path(folder) / ".fscache").c_str(), times, 0);
    EXPECT_EQ(project_last_edited_ms(folder), 5'000'007u);
    EXPECT_EQ(project_last_edited_ms(dir_.str() + "/none"), std::nullopt);
}

TEST_F(RecentProjects, AListThatIsAPipeIsPassedOverAtOnce) {
    std::string pipe = dir_.str() + "/pipe.cfg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(read_godot_recent_projects({pipe}).empty());
    std::string folder = project("piped", 1);
    fs::remove(fs::path(folder) / "project.godot");
    ASSERT_EQ(::mkfifo((fs::path(folder) / "project.godot").c_str(), 0600), 0);
    EXPECT_EQ(read_project_display_name(folder), std::nullopt);
}

TEST_F(RecentProjects, SerialisesForTheInterface) {
    GodotRecentProject a{"/g/a", "A \"q\"", true, 12};
    GodotRecentProject b{"/g/b", std::nullopt, false, std::nullopt};
    EXPECT_EQ(codec::write(std::vector<GodotRecentProject>{a, b}),
              R"([{"folderPath":"/g/a","name":"A \"q\"","favorite":true,"lastEditedMs":12},)"
              R"({"folderPath":"/g/b","name":null,"favorite":false,"lastEditedMs":null}])");
}

class UserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserFolders, GodotListFollowsTheXdgRule) {
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(user_godot_projects_cfg_path(), "/home/u/.local/share/godot/projects.cfg");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(user_godot_projects_cfg_path(), "relative/data/godot/projects.cfg");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(user_godot_projects_cfg_path(), std::nullopt);
}

TEST_F(UserFolders, PanicFolderTakesOnlyAbsoluteBasesAndIsSetOnce) {
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::unsetenv("HOME");
    init_panic_record_folder("com.zembrook.desktop");
    EXPECT_EQ(panic_record_folder(), std::nullopt);
    ::setenv("HOME", "/home/u", 1);
    init_panic_record_folder("com.zembrook.desktop");
    EXPECT_EQ(panic_record_folder(), "/home/u/.local/share/com.zembrook.desktop");
    ::setenv("XDG_DATA_HOME", "/data", 1);
    init_panic_record_folder("com.zembrook.desktop");
    EXPECT_EQ(panic_record_folder(), "/home/u/.local/share/com.zembrook.desktop");
}

TEST_F(UserFolders, CandidatesAreTheUsersListThenEachSelfContainedEditorsOnce) {
    TempDir dir("zembrook-editors");
    for (const char* editor : {"a/godot", "a/godot-mono", "b/godot"}) write_file(dir.path() / editor, "");
    write_file(dir.path() / "a/_sc_", "");
    fs::create_directories(dir.path() / "b/_sc_");  // a folder: not self-contained
    ::setenv("HOME", "/home/u", 1);
    ::unsetenv("XDG_DATA_HOME");
    const std::string a = dir.str() + "/a";
    EXPECT_EQ(godot_recent_project_candidates({a + "/godot", dir.str() + "/b/godot", a + "/./godot-mono",
                                               dir.str() + "//a/godot"}),
              (std::vector<std::string>{"/home/u/.local/share/godot/projects.cfg", a + "/editor_data/projects.cfg"}));
    ::unsetenv("HOME");
    EXPECT_EQ(godot_recent_project_candidates({}), std::vector<std::string>{});
}

TEST(SelfContainedEditor, LooksBesideTheEditorOrItsBundle) {
    TempDir dir("zembrook-editor");
    fs::path plain = dir.path() / "plain";
    write_file(plain / "godot", "");
    EXPECT_EQ(self_contained_projects_cfg_path((plain / "godot").string()), std::nullopt);
    write_file(plain / "_sc_", "");
    EXPECT_EQ(self_contained_projects_cfg_path((plain / "godot").string()),
              (plain / "editor_data/projects.cfg").string());

    fs::path holder = dir.path() / "apps";
    write_file(holder / "Godot.app/Contents/MacOS/Godot", "");
    fs::create_directories(holder / "._sc_");  // a folder, not a file
    EXPECT_EQ(self_contained_projects_cfg_path((holder / "Godot.app/Contents/MacOS/Godot").string()), std::nullopt);
    write_file(holder / "_sc_", "");
    EXPECT_EQ(self_contained_projects_cfg_path((holder / "Godot.app/Contents/MacOS/Godot").string()),
              (holder / "editor_data/projects.cfg").string());
    EXPECT_EQ(self_contained_projects_cfg_path("/"), std::nullopt);
}

class ProjectCards : public ::testing::Test {
protected:
    std::string folder() const { return dir_.str() + "/game"; }
    void godot(const std::string& text) { write_file(dir_.path() / "game/project.godot", text); }
    TempDir dir_{"zembrook-card"};
};

TEST_F(ProjectCards, ReadsNameIconSeriesAndTime) {
    godot("[application]\nconfig/name=\"Space\"\nconfig/icon=\"res://art/Icon.SVG\"\n"
          "config/features=PackedStringArray(\"4.2\", \"GL Compatibility\", \"4.3\")\n");
    write_file(dir_.path() / "game/art/Icon.SVG", "<svg/>");
    auto card = read_project_card_facts(folder());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->name, "Space");
    EXPECT_EQ(card->icon, "data:image/svg+xml;base64,PHN2Zy8+");
    EXPECT_EQ(card->engineSeries, "4.3");
    EXPECT_TRUE(card->lastEditedMs.has_value());
    EXPECT_EQ(read_project_card("  " + folder() + "\n"), card);
    EXPECT_EQ(codec::write(*card),
              R"({"name":"Space","icon":"data:image/svg+xml;base64,PHN2Zy8+","engineSeries":"4.3","lastEditedMs":)" +
                  std::to_string(*card->lastEditedMs) + "}");
    EXPECT_EQ(read_project_card("   "), std::nullopt);
    EXPECT_EQ(codec::write(ProjectCard{}), R"({"name":null,"icon":null,"engineSeries":null,"lastEditedMs":null})");
}

TEST_F(ProjectCards, AMissingOrOversizedProjectGodotGivesNoCard) {
    write_file(dir_.path() / "game/.fscache", "");
    EXPECT_EQ(read_project_card_facts(folder()), std::nullopt);
    std::string exact = "[application]\nconfig/name=\"X\"\n";
    exact += std::string(kProjectCardGodotLimit - exact.size(), '\n');
    godot(exact);
    EXPECT_EQ(read_project_card_facts(folder()).value().name, "X");
    godot(exact + "\n");
    EXPECT_EQ(read_project_card_facts(folder()), std::nullopt);
    EXPECT_EQ(read_project_card_facts(dir_.str() + "/elsewhere"), std::nullopt);
}

TEST_F(ProjectCards, IconsOutsideTheProjectOrOfUnknownKindAreLeftOut) {
    write_file(dir_.path() / "secret.png", "outside");
    write_file(dir_.path() / "game/real.png", "png");
    fs::create_directories(dir_.path() / "game");
    fs::create_symlink(dir_.path() / "secret.png", dir_.path() / "game/link.png");
    write_file(dir_.path() / "game/big.png", std::string(kProjectCardIconLimit + 1, 'x'));
    write_file(dir_.path() / "game/icon.bmp", "bmp");
    const struct {
        std::string icon;
        std::optional<std::string> data;
    } cases[] = {
        {"res://real.png", "data:image/png;base64,cG5n"},
        {"res://../secret.png", std::nullopt},
        {"res://link.png", std::nullopt},
        {"res://big.png", std::nullopt},
        {"res://icon.bmp", std::nullopt},
        {"uid://abc.png", std::nullopt},
        {(dir_.path() / "secret.png").string(), std::nullopt},
        {"res://missing.png", std::nullopt},
    };
    for (const auto& c : cases) {
        godot("[application]\nconfig/name=\"N\"\nconfig/icon=\"" + c.icon + "\"\n");
        auto card = read_project_card_facts(folder());
        ASSERT_TRUE(card) << c.icon;
        EXPECT_EQ(card->icon, c.data) << c.icon;
        EXPECT_EQ(card->name, "N");
    }
    godot("[application]\nconfig/name=\"Only\"\n");
    auto card = read_project_card_facts(folder()).value();
    EXPECT_EQ(card.icon, std::nullopt);
    EXPECT_EQ(card.engineSeries, std::nullopt);
    godot("[rendering]\nx=1\n");
    card = read_project_card_facts(folder()).value();
    EXPECT_EQ(card.name, std::nullopt);
    EXPECT_TRUE(card.lastEditedMs.has_value());
}

}  // namespace
}  // namespace zembrook
