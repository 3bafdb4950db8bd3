// Moving a project to the program's engine: the git check, the feature
// line rewrite, the game's name, the import with its crash retry, and the
// Unity package choice and failed-import removal.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engines/import_retry.hpp"
#include "engines/project_backup.hpp"
#include "engines/project_rename.hpp"
#include "engines/unity_imports.hpp"
#include "path_policy/root_handle.hpp"
#include "process/fake_godot_fixture.hpp"
#include "process/import_generation.hpp"
#include "support/child_process.hpp"
#include "support/env_override.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

TEST(ProjectBackup, FindsTheRepositoryAboveAndAsksGit) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    fs::create_directories(root / "repo/a/b/game");
    fs::create_directories(root / "plain");
    auto init = test::run_child({.program = "/usr/bin/git", .args = {"-C", (root / "repo").string(), "init", "-q"}});
    ASSERT_EQ(init.exit_code, 0) << init.err;
    auto clean = project_engine_backup_body((root / "repo/a/b/game").string());
    ASSERT_TRUE(clean) << clean.error();
    EXPECT_EQ(codec::write(*clean), R"({"gitCleanTree":true,"gitRepository":true})");
    test::write_file(root / "repo/a/b/game/project.godot", "");
    EXPECT_EQ(codec::write(*project_engine_backup_body((root / "repo/a/b/game").string())),
              R"({"gitCleanTree":false,"gitRepository":true})");

    // A linked worktree's ".git" is a file; it counts, and git fails on it.
    fs::create_directories(root / "linked/game");
    test::write_file(root / "linked/.git", "gitdir: /nowhere\n");
    EXPECT_EQ(codec::write(*project_engine_backup_body((root / "linked/game").string())),
              R"({"gitCleanTree":false,"gitRepository":true})");
    EXPECT_EQ(codec::write(*project_engine_backup_body((root / "plain").string())),
              R"({"gitCleanTree":false,"gitRepository":false})");
    EXPECT_EQ(project_engine_backup_body((root / "repo/a/b/game/project.godot").string()).error(),
              "selected_folder_is_not_directory");
}

TEST(ProjectUpgrade, RewritesOnlyQuotedVersionItems) {
    struct Case {
        std::string_view text;
        std::optional<std::string> rewritten;
    } cases[] = {
        {"[application]\nconfig/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n",
         "[application]\nconfig/features=PackedStringArray(\"4.7\", \"Forward Plus\")\n"},
        {"config/features=PackedStringArray(\"4.7\", \"Forward Plus\")\n", std::nullopt},
        {"config/features=PackedStringArray(\"4.3\", \"4.3\", \"4.2\")", "config/features=PackedStringArray(\"4.7\", \"4.7\", \"4.7\")\n"},
        {"a=1\r\nconfig/features=PackedStringArray(\"4.2.1\")", "a=1\r\nconfig/features=PackedStringArray(\"4.7\")\r\n"},
        {"config/features=4.3\n", std::nullopt},
        {"other=\"4.3\"\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_features_engine_version(c.text, "4.7"), c.rewritten) << c.text;
}

TEST(ProjectUpgrade, WritesProjectGodotThroughTheRoot) {
    test::TempDir dir;
    test::write_file(dir / "project.godot", "config/features=PackedStringArray(\"4.4\")\n");
    EXPECT_EQ(upgrade_project_engine_body(dir.str()), true);
    EXPECT_EQ(test::read_file(dir / "project.godot"), "config/features=PackedStringArray(\"4.7\")\n");
    EXPECT_EQ(upgrade_project_engine_body(dir.str()), false);
    test::write_file(dir / "project.godot", "config/features=\"4.4\"\xff\n");
    EXPECT_EQ(upgrade_project_engine_body(dir.str()).error(), "project_engine_project_godot_not_utf8");
    fs::remove(dir / "project.godot");
    EXPECT_TRUE(upgrade_project_engine_body(dir.str()).error().starts_with("project_engine_project_godot_unreadable:"));
}

TEST(ProjectRename, SetsTheQuotedNameInItsSection) {
    struct Case {
        std::string_view text;
        std::string_view name;
        std::string_view out;
    } cases[] = {
        {"[application]\n\nconfig/name=\"Old\"\nrun/main_scene=\"x\"\n", "New", "[application]\n\nconfig/name=\"New\"\nrun/main_scene=\"x\"\n"},
        {"[application]\r\nrun/x=1\r\n", "A \"B\" \\ C", "[application]\r\nconfig/name=\"A \\\"B\\\" \\\\ C\"\r\nrun/x=1\r\n"},
        {"config_version=5\n[other]\nconfig/name=\"keep\"\n", "G", "config_version=5\n[other]\nconfig/name=\"keep\"\n\n[application]\n\nconfig/name=\"G\"\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(set_project_config_name(c.text, c.name), c.out) << c.text;
}

TEST(ProjectRename, TrimsTheNameAndTellsAMissingFolder) {
    test::TempDir dir;
    test::write_file(dir / "game/project.godot", "[application]\nconfig/name=\"Old\"\n");
    EXPECT_EQ(rename_project_config_name_body((dir / "game").string(), "  Space Race \t"), "Space Race");
    EXPECT_EQ(test::read_file(dir / "game/project.godot"), "[application]\nconfig/name=\"Space Race\"\n");
    EXPECT_EQ(rename_project_config_name_body((dir / "game").string(), "   ").error(), "project_name_empty");
    EXPECT_TRUE(rename_project_config_name_body((dir / "gone").string(), "X")
                    .error()
                    .starts_with("project_folder_missing:selected_folder_unavailable:"));
}

TEST(ImportRetry, ACrashedImportRunsOnceMoreAndBumpsTwice) {
    test::FakeGodot godot;
    const fs::path state = godot.exe().parent_path() / "fake-godot-state";
    test::write_file(state / "behaviour", "import.crash_once=11\n");
    auto root = open_project_root(godot.project().string()).value();
    const auto before = process::project_import_generation(root.path);
    testing::internal::CaptureStderr();
    auto imported = run_editor_import_retrying_crash(root, godot.engine(), {});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(process::project_import_generation(root.path), before + 2);
    EXPECT_TRUE(err.starts_with("editor_import_crashed_once:headless_run_class_scan")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(fs::exists(godot.project() / ".godot/fake-import-done"));
    EXPECT_FALSE(process::editor_import_running(root.path));
}

TEST(ImportRetry, OtherEndsAreNotRetried) {
    struct Case {
        std::string behaviour;
        std::string error_start;
        int calls;
    } cases[] = {
        {"import.signal=11\n", "headless_run_class_scan_crashed_signal:", 2},
        {"import.exit=1\n", "it exited with exit status: 1", 1},
    };
    for (const auto& c : cases) {
        test::FakeGodot godot;
        const fs::path state = godot.exe().parent_path() / "fake-godot-state";
        test::write_file(state / "behaviour", c.behaviour);
        auto root = open_project_root(godot.project().string()).value();
        const auto before = process::project_import_generation(root.path);
        testing::internal::CaptureStderr();
        auto imported = run_editor_import_retrying_crash(root, godot.engine(), {});
        (void)testing::internal::GetCapturedStderr();
        ASSERT_FALSE(imported) << c.behaviour;
        EXPECT_TRUE(imported.error().starts_with(c.error_start)) << imported.error();
        EXPECT_EQ(process::project_import_generation(root.path), before + 2);
        int calls = 0;
        while (fs::exists(state / "calls" / std::to_string(calls + 1))) ++calls;
        EXPECT_EQ(calls, c.calls) << c.behaviour;
    }
}

// A new project's first import runs at most twice in all, a crash counting
// as one of the two, and tells each failed run.
TEST(FirstImport, RunsAtMostTwice) {
    struct Case {
        std::string behaviour;
        bool ok;
        int calls;
        std::vector<int> told;
    } cases[] = {
        {"", true, 1, {}},
        {"import.crash_once=11\n", true, 2, {1}},
        {"import.signal=11\n", false, 2, {1, 2}},
        {"import.exit=1\n", false, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        test::FakeGodot godot;
        const fs::path state = godot.exe().parent_path() / "fake-godot-state";
        test::write_file(state / "behaviour", c.behaviour);
        auto root = open_project_root(godot.project().string()).value();
        std::vector<int> told;
        auto imported = run_first_import_with(root, godot.engine(), {},
                                              [&](int attempt, std::string_view) { told.push_back(attempt); });
        EXPECT_EQ(imported.has_value(), c.ok) << c.behaviour;
        EXPECT_EQ(told, c.told) << c.behaviour;
        int calls = 0;
        while (fs::exists(state / "calls" / std::to_string(calls + 1))) ++calls;
        EXPECT_EQ(calls, c.calls) << c.behaviour;
        EXPECT_FALSE(process::editor_import_running(root.path));
    }
}

struct FakePicker : attachments::FileDialogs {
    std::optional<std::string> answer;
    attachments::FileDialogRequest asked;
    void show(attachments::FileDialogRequest request, std::function<void(Result<std::vector<std::string>>)> reply) override {
        asked = request;
        reply(answer ? std::vector<std::string>{*answer} : std::vector<std::string>{});
    }
};

TEST(UnityPackage, PickTellsWhetherItCameFromTheStore) {
    test::TempDir dir;
    test::EnvOverride env;
    const auto root = fs::canonical(dir.path());
    fs::create_directories(root / "Asset Store-5.x/Pub");
    fs::create_directories(root / "Asset Store-5.x-other");
    env.set("ASSETSTORE_CACHE_PATH", (root / "Asset Store-5.x"));
    FakePicker picker;
    picker.answer = std::optional<std::string>((root / "Asset Store-5.x/Pub/pack.unitypackage").string());
    auto picked = pick_unity_package_body(picker);
    ASSERT_TRUE(picked && *picked);
    EXPECT_EQ(codec::write(**picked),
              R"({"fromStore":true,"path":")" + (root / "Asset Store-5.x/Pub/pack.unitypackage").string() + "\"}");
    EXPECT_EQ(picker.asked.kind, "file");
    EXPECT_EQ(picker.asked.title, "Import Unity package");
    EXPECT_EQ(picker.asked.start_folder, (root / "Asset Store-5.x").string());
    ASSERT_EQ(picker.asked.filters.size(), 1u);
    EXPECT_EQ(picker.asked.filters[0].extensions, std::vector<std::string>{"unitypackage"});
    picker.answer = std::optional<std::string>((root / "Asset Store-5.x-other/p.unitypackage").string());
    EXPECT_FALSE((*pick_unity_package_body(picker))->from_store);
    picker.answer = std::optional<std::string>();
    EXPECT_EQ(pick_unity_package_body(picker).value(), std::nullopt);
    env.set("ASSETSTORE_CACHE_PATH", (root / "missing"));
    env.set("HOME", (root / "home"));
    EXPECT_EQ(unity_asset_store_cache_folder(), std::nullopt);
    env.set("ASSETSTORE_CACHE_PATH", std::nullopt);
}

TEST(UnityImport, RemovesOnlyARecordedFailedImport) {
    test::TempDir dir;
    const auto root = fs::canonical(dir.path());
    const fs::path data = root / "data";
    fs::create_directories(data);
    test::write_file(root / "Failed/.zembrook/unity-import-job.json", "{}");
    test::write_file(root / "Failed/Assets/a.txt", "x");
    test::write_file(root / "Other/.zembrook/unity-import-job.json", "{}");
    fs::create_directories(root / "Marker-folder/.zembrook/unity-import-job.json");
    const std::string failed = (root / "Failed").string();

    EXPECT_EQ(delete_failed_unity_import_body(data, failed).error(), "not_a_failed_unity_import: " + failed)
        << "not recorded by the program";
    ASSERT_TRUE(record_failed_unity_import(data, failed));
    ASSERT_TRUE(record_failed_unity_import(data, (root / "Marker-folder").string()));
    EXPECT_EQ(delete_failed_unity_import_body(data, (root / "Other").string()).error(),
              "not_a_failed_unity_import: " + (root / "Other").string());
    EXPECT_EQ(delete_failed_unity_import_body(data, (root / "Marker-folder").string()).error(),
              "not_a_failed_unity_import: " + (root / "Marker-folder").string());

    // A folder swapped in under the recorded name is not the one recorded.
    fs::rename(root / "Failed", root / "Moved");
    test::write_file(root / "Failed/.zembrook/unity-import-job.json", "{}");
    EXPECT_EQ(delete_failed_unity_import_body(data, failed).error(), "not_a_failed_unity_import: " + failed);
    fs::remove_all(root / "Failed");
    fs::rename(root / "Moved", root / "Failed");

    ASSERT_TRUE(delete_failed_unity_import_body(data, failed));
    EXPECT_FALSE(fs::exists(root / "Failed"));
    EXPECT_TRUE(fs::exists(root / "Other"));
    EXPECT_TRUE(fs::exists(root / "Marker-folder"));
}

}  // namespace
}  // namespace zembrook::engines
