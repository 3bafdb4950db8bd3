#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/commands.hpp"
#include "runtime/godot_runtime.hpp"
#include "support/child_process.hpp"
#include "support/test_host.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;
using ipc::testing::Host;
using ipc::testing::install_commands;

[[maybe_unused]] const bool kCommandsInstalled = install_commands({runtime_commands()});

TEST(GodotRuntime, AFailedProofIsClassifiedByItsOsErrorThenByItsWords) {
    struct Case {
        std::string_view error, reason;
    };
    const Case cases[] = {
        {"resource_root_unavailable:No such file or directory (os error 2)", "missing"},
        {"pinned_godot_executable_read_failed:Permission denied (os error 13)", "access_denied"},  // 13 is not listed
        {"x:Input/output error (os error 5)", "access_denied"},
        {"x (os error 226)", "quarantined"},
        {"pinned_godot_executable_sha256_mismatch", "hash_mismatch"},
        {"pinned_godot_executable_identity_changed", "hash_mismatch"},
        {"godot_file_missing", "missing"},
        {"probe_TIMED_OUT", "timed_out"},
        {"child exited early", "exited"},
        {"pinned_godot_app_tree_mismatch", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_godot_failure(c.error), c.reason) << c.error;
    EXPECT_EQ(os_error_number("a (os error 2)"), 2);
    EXPECT_EQ(os_error_number("a (os error )"), std::nullopt);

    auto properties = godot_failure_properties("resource_root_unavailable:No such file or directory (os error 2)");
    EXPECT_EQ(*properties.find("godotReason"), codec::Json("missing"));
    EXPECT_EQ(*properties.find("godotOsError"), codec::Json(2));
    EXPECT_NE(properties.find("godotError"), nullptr);
}

TEST(GodotRuntime, RepairRecordsReadyForTheStagedEngineAndUnavailableWithItsReasonOtherwise) {
    TempDir data;
    auto missing = repair_pinned_godot(data / "no-such-folder", data.path(), data / "local-state-v1.sqlite3");
    EXPECT_EQ(missing.state, "unavailable");
    EXPECT_EQ(missing.reason, "missing");
    EXPECT_EQ(godot_runtime_state().reason, "missing");

    auto ready = repair_pinned_godot(fs::path(stage_dir()) / "lib/Zembrook/vava662", data.path(),
                                     data / "local-state-v1.sqlite3");
    EXPECT_EQ(ready.state, "ready");
    EXPECT_EQ(ready.reason, std::nullopt);
    // The first proof of the process went through the launch cache.
    EXPECT_TRUE(fs::exists(data / "runtime-launch-cache-v1.json"));
}

// Beside this test program there is no installed resources folder, so the
// command answers the engine unavailable, with the reason.
TEST(GodotRuntime, TheRepairCommandAnswersTheRecordedState) {
    Host host;
    auto call = host.invoke("repair_godot_runtime");
    ASSERT_TRUE(call.handled);
    EXPECT_EQ(Host::text_of(call), R"({"state":"unavailable","reason":"missing"})");
}

}  // namespace
}  // namespace zembrook::test
