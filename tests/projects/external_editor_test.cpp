#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "projects/external_editor.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::projects {
namespace {

using Args = std::vector<std::string>;

TEST(ExternalEditor, TemplatesBecomeArgumentLists) {
    FileLocation at{"/g/a b.gd", 12, 3};
    struct Case { std::string tmpl; bool with_file; Args args; };
    const Case cases[] = {
        {"", true, {}},
        {"  \t ", true, {}},
        {"--goto   {file}:{line}:{col}", true, {"--goto", "/g/a b.gd:12:3"}},
        {"--goto {file}:{line}:{col}", false, {"--goto", "/my game:1:1"}},
        {"\"\" -n", true, {"", "-n"}},
        {"\"{project}/a dir\" x\"y z\"", true, {"/my game/a dir", "xy z"}},
        {"{File} {PROJECT}", true, {"{File}", "{PROJECT}"}},
        {"a\\ b", true, {"a\\", "b"}},
        {"{project}", true, {"/my game"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_editor_argument_template(c.tmpl, "/my game", c.with_file ? std::optional(at) : std::nullopt),
                  c.args)
            << c.tmpl;
    // Each placeholder is filled in the result of the one before.
    EXPECT_EQ(expand_editor_argument_template("{file}", "/p", FileLocation{"/p/{line}.gd", 7, 1}), (Args{"/p/7.gd"}));
}

TEST(ExternalEditor, TheFirstKnownEditorOnPathWins) {
    test::TempDir dir;
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.str().c_str(), 1);
    EXPECT_EQ(first_code_editor_on_path(), std::nullopt);
    for (const char* name : {"zed", "cursor"}) {
        test::write_file(dir / name, "#!/bin/sh\n");
        ::chmod((dir / name).c_str(), 0755);
    }
    EXPECT_EQ(first_code_editor_on_path(), CodeEditorKind::cursor);
    setenv("PATH", old_path.c_str(), 1);
}

TEST(ExternalEditor, KnownEditorsGetTheirOwnArguments) {
    FileLocation at{"/g/a.gd", 12, 1};
    struct Case { CodeEditorKind kind; bool with_file; Args args; };
    const Case cases[] = {
        {CodeEditorKind::code, true, {"/g", "-g", "/g/a.gd:12:1"}},
        {CodeEditorKind::cursor, true, {"/g", "-g", "/g/a.gd:12:1"}},
        {CodeEditorKind::windsurf, true, {"/g", "-g", "/g/a.gd:12:1"}},
        {CodeEditorKind::rider, true, {"--line", "12", "--column", "0", "/g/a.gd"}},
        {CodeEditorKind::zed, true, {"/g", "/g/a.gd:12:1"}},
        {CodeEditorKind::rider, false, {"/g"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_editor_arguments(c.kind, "/g", c.with_file ? std::optional(at) : std::nullopt), c.args)
            << code_editor_kind_name(c.kind);
}

TEST(ExternalEditor, TheSettingReadsIntoAChoice) {
    using Choice = std::optional<CodeEditorChoice>;
    struct Case { std::string_view text; Choice choice; };
    const Case cases[] = {
        {R"({"kind":"godot"})", GodotScriptEditor{}},
        {R"({"kind":"zed","path":"x"})", CodeEditorKind::zed},
        {R"({"kind":"vscode"})", CodeEditorKind::code},
        {R"({"kind":"custom","path":" /bin/ed ","args":" -n "})", CustomCodeEditor{"/bin/ed", " -n "}},
        {R"({"kind":"custom","path":"ed","args":1})", CustomCodeEditor{"ed", "{file}"}},
        {R"({"kind":"custom","path":"  "})", std::nullopt},
        {R"({"kind":"Zed"})", std::nullopt},
        {R"({"kind":" zed"})", std::nullopt},
        {R"({"kind":"sublime"})", std::nullopt},
        {R"({"path":"x"})", std::nullopt},
        {R"("zed")", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_external_editor_setting(c.text), c.choice) << c.text;
    // The explicit choice, then the own Godot one, then the detected kind.
    EXPECT_EQ(resolve_code_editor_choice(CodeEditorKind::zed, CodeEditorKind::code, CodeEditorKind::cursor),
              CodeEditorChoice(CodeEditorKind::zed));
    EXPECT_EQ(resolve_code_editor_choice(GodotScriptEditor{}, CodeEditorKind::code, std::nullopt),
              CodeEditorChoice(GodotScriptEditor{}));
    EXPECT_EQ(resolve_code_editor_choice(std::nullopt, std::nullopt, CodeEditorKind::cursor),
              CodeEditorChoice(CodeEditorKind::cursor));
    EXPECT_EQ(resolve_code_editor_choice(std::nullopt, std::nullopt, std::nullopt), CodeEditorChoice(GodotScriptEditor{}));
}

}  // namespace
}  // namespace zembrook::projects

#include "projects/tune_manifest.hpp"
#include "state/local_db.hpp"

namespace zembrook::projects {
namespace {

TEST(TuneManifest, ReadsTheGamesManifestAsText) {
    test::TempDir dir;
    auto db_path = dir / "local-state-v1.sqlite3";
    std::filesystem::create_directories(dir / "game/.zembrook");
    std::filesystem::create_directories(dir / "bare");
    std::filesystem::create_directories(dir / "odd");
    test::write_file(dir / "odd/.zembrook", "a file, not a folder");
    {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db) << db.error();
        for (const char* chat : {"game", "bare", "odd"})
            ASSERT_TRUE(db->exec(std::string("INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,"
                                             "updated_at) VALUES('") + chat + "','T','" + (dir / chat).string() +
                                 "','unix-v1:1:1','1','1')"));
    }
    EXPECT_EQ(read_tune_manifest(db_path, "bare").value(), std::nullopt);
    EXPECT_EQ(read_tune_manifest(db_path, "game").value(), std::nullopt);
    test::write_file(dir / "game/.zembrook/tune.json", R"({"tune":1})");
    EXPECT_EQ(read_tune_manifest(db_path, "game").value(), R"({"tune":1})");
    test::write_file(dir / "game/.zembrook/tune.json", std::string("\xff\xfe", 2));
    EXPECT_EQ(read_tune_manifest(db_path, "game").error(), "tune_manifest_unreadable: .zembrook/tune.json is not text.");
    test::write_file(dir / "game/.zembrook/tune.json", std::string(kTuneManifestLimit + 1, 'a'));
    EXPECT_FALSE(read_tune_manifest(db_path, "game"));
    EXPECT_EQ(read_tune_manifest(db_path, "gone").error(), "tune_manifest_chat_missing: The chat is gone.");
    auto odd = read_tune_manifest(db_path, "odd");
    ASSERT_FALSE(odd);
    EXPECT_TRUE(odd.error().starts_with("project_rooted_child_not_directory")) << odd.error();
}

}  // namespace
}  // namespace zembrook::projects
