#include "process/project_import.hpp"

#include <gtest/gtest.h>

#include "fake_godot_fixture.hpp"
#include "process/import_generation.hpp"

namespace zembrook::test {
namespace {

TEST(ProjectImport, ErrorLinesFailOnlyForRequestedFilesInQuotes) {
    struct Case {
        std::string stderr_text;
        std::string error;
    };
    const std::vector<std::string> requested = {"art\\hero.PNG", "/levels/one.tscn"};
    const Case cases[] = {
        {"ERROR: Cannot import 'res://art/hero.PNG'.  \n", "godot_import_failed:png:ERROR: Cannot import 'res://art/hero.PNG'."},
        {"  ERROR: load \"res://levels/one.tscn\" failed\n", "godot_import_failed:tscn:ERROR: load \"res://levels/one.tscn\" failed"},
        {"ERROR: Cannot import res://art/hero.PNG\n", ""},
        {"ERROR: Cannot import 'res://other.png'\n", ""},
        {"a long prefix before ERROR: 'res://art/hero.PNG'\n", ""},
        {"WARNING: 'res://art/hero.PNG'\n", ""},
    };
    for (const auto& c : cases) {
        auto found = process::find_requested_import_failure(c.stderr_text, requested);
        if (c.error.empty()) EXPECT_TRUE(found) << c.stderr_text;
        else EXPECT_EQ(found.error(), c.error);
    }
    EXPECT_TRUE(process::find_requested_import_failure("ERROR: 'res://x'\n", {}));
}

TEST(ProjectImport, RunsOnceMoreAfterACrashAndJudgesTheStatus) {
    FakeGodot godot;
    ::setenv("ZEMBROOK_FAKE_GODOT_STATE", godot.state().string().c_str(), 1);
    godot.behave("signal=11");
    const auto before = process::project_import_generation(godot.project().string());
    auto crashed = process::run_project_import(godot.engine(), godot.project(), godot.project_fd());
    ASSERT_FALSE(crashed);
    EXPECT_EQ(crashed.error(), "native_import_crashed_signal:11");
    EXPECT_EQ(godot.calls().size(), 2u);
    // The retried crash still raises the generation twice, no more.
    EXPECT_EQ(process::project_import_generation(godot.project().string()), before + 2);
    EXPECT_FALSE(process::editor_import_running(godot.project().string()));

    godot.behave("exit=2\nstderr=first\\nsecond\\n");
    auto failed = process::run_project_import(godot.engine(), godot.project(), godot.project_fd());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "native_import_failed:512:first | second");

    godot.behave("stderr=ERROR: bad 'res://a.glb'\\n");
    auto imported = process::run_project_import(godot.engine(), godot.project(), godot.project_fd());
    ::unsetenv("ZEMBROOK_FAKE_GODOT_STATE");
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(process::find_requested_import_failure(imported->stderr_text, {"a.glb"}).error(),
              "godot_import_failed:glb:ERROR: bad 'res://a.glb'");
    EXPECT_EQ(process::passive_import_report(42),
              "{\"godotVersion\":\"4.7.2.stable.official.ed1daf0bf\",\"ownedPid\":[],\"reapedPids\":[42],"
              "\"stat\":\"passed\",\"surface\":\"local_native_linux_x86_64\",\"validation\":\"passive_asset_import\"}");
}

}  // namespace
}  // namespace zembrook::test
