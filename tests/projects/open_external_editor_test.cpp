// Opening a game or a file in an outside code editor: the stand-in editor
// (tests/fakes/code-editor) started for real, found on PATH or named in the
// setting, with its recorded arguments checked; and the refusals.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "projects/external_editor.hpp"
#include "projects/open_external_editor.hpp"
#include "state/local_db.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::projects {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

fs::path fake_editor() { return fs::path(test::source_dir()) / "tests/fakes/code-editor/editor"; }

class OpenExternalEditor : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path bin = dir / "bin";
    fs::path game = dir / "my game";
    fs::path db_path = dir / "local-state-v1.sqlite3";
    fs::path log = dir / "editor.log";
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(game / "scripts");
        fs::create_directories(dir / "elsewhere");
        test::write_file(game / "project.godot", "config_version=5\n");
        test::write_file(game / "scripts/a.gd", "extends Node\n");
        test::write_file(dir / "elsewhere/secret.gd", "x\n");
        fs::create_symlink("scripts/a.gd", game / "inside-link.gd");
        fs::create_symlink(dir / "elsewhere/secret.gd", game / "outside-link.gd");
        fs::create_directory_symlink(dir / "elsewhere", game / "outdir");
        ASSERT_TRUE(open_local_state_db(db_path));
        ::setenv("PATH", bin.c_str(), 1);
        ::setenv("ZEMBROOK_FAKE_EDITOR_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        ::unsetenv("ZEMBROOK_FAKE_EDITOR_LOG");
    }

    void offer(std::initializer_list<const char*> names) {
        for (const char* name : names) fs::create_symlink(fake_editor(), bin / name);
    }
    void choose(const std::string& setting) {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("INSERT INTO settings(key,value) VALUES('developer.external_editor','" + setting +
                             "') ON CONFLICT(key) DO UPDATE SET value=excluded.value"));
    }
    std::string open(ExternalEditorRequest request) {
        auto opened = open_in_external_editor(db_path, request);
        return opened ? "ok" : opened.error();
    }
    // The editor's record: its name, then its arguments.
    Lines recorded() {
        if (!test::wait_until([&] { return fs::exists(log); }, std::chrono::seconds(20))) return {"(no editor ran)"};
        Lines lines;
        std::string text = test::read_file(log);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t feed = text.find('\n', at);
            lines.push_back(text.substr(at, feed - at));
            at = feed + 1;
        }
        fs::remove(log);
        return lines;
    }
    std::string g() const { return game.string(); }
};

TEST_F(OpenExternalEditor, StartsTheFirstKnownEditorOnPath) {
    offer({"zed", "code"});
    EXPECT_EQ(open({g(), g() + "/scripts/a.gd", 3, 9}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g(), "-g", g() + "/scripts/a.gd:3:9"}));
    // Line and column 0 open at 1:1; a line without a file opens the game.
    EXPECT_EQ(open({g(), g() + "/scripts/a.gd", 0, 0}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g(), "-g", g() + "/scripts/a.gd:1:1"}));
    EXPECT_EQ(open({g(), std::nullopt, 12, std::nullopt}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g()}));
    // A link that stays in the game is a file of the game.
    EXPECT_EQ(open({g(), g() + "/inside-link.gd", 2, 1}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g(), "-g", g() + "/inside-link.gd:2:1"}));
}

TEST_F(OpenExternalEditor, TheSettingChoosesTheEditor) {
    offer({"code", "rider64"});
    choose(R"({"kind":"rider"})");
    EXPECT_EQ(open({g(), g() + "/scripts/a.gd", 5, 1}), "ok");
    EXPECT_EQ(recorded(), (Lines{"rider64", "--line", "5", "--column", "0", g() + "/scripts/a.gd"}));

    choose(R"({"kind":"custom","path":"  )" + fake_editor().string() +
           R"(  ","args":"--goto \"{file}:{line}\" \"{project}\""})");
    EXPECT_EQ(open({g(), g() + "/scripts/a.gd", 3, 9}), "ok");
    EXPECT_EQ(recorded(), (Lines{"editor", "--goto", g() + "/scripts/a.gd:3", g()}));
    EXPECT_EQ(open({g(), std::nullopt, std::nullopt, std::nullopt}), "ok");
    EXPECT_EQ(recorded(), (Lines{"editor", "--goto", g() + ":1", g()}));

    // A bare program name is looked up on PATH; no args means "{file}".
    choose(R"({"kind":"custom","path":"code"})");
    EXPECT_EQ(open({g(), g() + "/scripts/a.gd", 7, 2}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g() + "/scripts/a.gd"}));

    // An unusable setting counts as none: the first editor on PATH.
    choose(R"({"kind":"Zed"})");
    EXPECT_EQ(open({g(), std::nullopt, std::nullopt, std::nullopt}), "ok");
    EXPECT_EQ(recorded(), (Lines{"code", g()}));
}

TEST_F(OpenExternalEditor, RefusesWhatItCannotOpen) {
    test::write_file(dir / "not-run.sh", "#!/bin/sh\n");  // not executable
    const std::string is_godot = "code_editor_is_godot: Godot's Script editor is the editor in Settings";
    struct Case {
        std::string setting;  // "" leaves none
        ExternalEditorRequest request;
        std::string error;
    } cases[] = {
        {"", {g(), std::nullopt, {}, {}}, is_godot},
        {R"({"kind":"godot"})", {g(), std::nullopt, {}, {}}, is_godot},
        {R"({"kind":"zed"})", {g(), std::nullopt, {}, {}}, "code_editor_not_found:zed: not on PATH or in its install folder"},
        {R"({"kind":"custom","path":"/no/such/editor"})", {g(), std::nullopt, {}, {}},
         "code_editor_not_found:custom: /no/such/editor"},
        {R"({"kind":"custom","path":")" + (dir / "not-run.sh").string() + R"("})", {g(), std::nullopt, {}, {}},
         "code_editor_failed: " + (dir / "not-run.sh").string() + ": "},
        {R"({"kind":"zed"})", {"my game", std::nullopt, {}, {}}, "code_editor_path_missing: my game"},
        {R"({"kind":"zed"})", {g() + "/none", std::nullopt, {}, {}}, "code_editor_path_missing: " + g() + "/none"},
        {R"({"kind":"zed"})", {g() + "/project.godot", std::nullopt, {}, {}},
         "code_editor_path_missing: " + g() + "/project.godot"},
        {R"({"kind":"zed"})", {g(), "scripts/a.gd", {}, {}}, "code_editor_file_missing: scripts/a.gd"},
        {R"({"kind":"zed"})", {g(), g() + "/b.gd", {}, {}}, "code_editor_file_missing: " + g() + "/b.gd"},
        {R"({"kind":"zed"})", {g(), (dir / "elsewhere/secret.gd").string(), {}, {}},
         "code_editor_file_outside_project: " + (dir / "elsewhere/secret.gd").string()},
        {R"({"kind":"zed"})", {g(), g() + "/../elsewhere/secret.gd", {}, {}},
         "code_editor_file_outside_project: " + g() + "/../elsewhere/secret.gd"},
        {R"({"kind":"zed"})", {g(), g() + "/outside-link.gd", {}, {}},
         "code_editor_file_outside_project: " + g() + "/outside-link.gd"},
        {R"({"kind":"zed"})", {g(), g() + "/outdir/secret.gd", {}, {}},
         "code_editor_file_outside_project: " + g() + "/outdir/secret.gd"},
    };
    for (const auto& c : cases) {
        if (!c.setting.empty()) choose(c.setting);
        std::string got = open(c.request);
        if (c.error.ends_with(": ")) EXPECT_TRUE(got.starts_with(c.error)) << got;
        else EXPECT_EQ(got, c.error) << c.setting;
    }
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace zembrook::projects
