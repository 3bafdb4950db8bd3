#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "director/director_runtime_proof.hpp"
#include "runtime/test_stage.hpp"
#include "support/child_process.hpp"

namespace zembrook {
namespace {
namespace fs = std::filesystem;

TEST(DirectorRuntimeProof, ProvesTheStagedRuntimeOnceAndReusesIt) {
    const fs::path folder = fs::path(test::stage_dir()) / "lib/Zembrook/vava662";
    auto proof = prove_director_runtime(folder);
    ASSERT_TRUE(proof) << proof.error();
    EXPECT_EQ((*proof)->node.path, folder / "runtime/node/bin/node");
    EXPECT_EQ((*proof)->coordinator.path, folder / "coordinator/localDesktopCoordinator.mjs");
    auto again = prove_director_runtime(folder);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->get(), proof->get());
}

TEST(DirectorRuntimeProof, RefusesABrokenRuntime) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"node changed", [](const fs::path& f) { test::write_file(f / "runtime/node/bin/node", "#!/bin/sh\necho evil\n"); },
         "pinned_node_sha256_mismatch"},
        {"node grown", [](const fs::path& f) { test::write_file(f / "runtime/node/bin/node", "longer than before......"); },
         "pinned_node_size_mismatch"},
        {"node missing", [](const fs::path& f) { fs::remove(f / "runtime/node/bin/node"); },
         "pinned_node_read_failed:No such file or directory (os error 2)"},
        {"coordinator missing", [](const fs::path& f) { fs::remove(f / "coordinator/localDesktopCoordinator.mjs"); },
         "pinned_director_coordinator_read_failed:No such file or directory (os error 2)"},
        {"coordinator linked",
         [](const fs::path& f) {
             fs::create_hard_link(f / "coordinator/localDesktopCoordinator.mjs", f / "coordinator/second.mjs");
         },
         "pinned_director_coordinator_hardlink_rejected"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto stage = test::make_test_stage(dir / "vava662");
        c.damage(stage.folder);
        auto proof = prove_director_runtime_with_lock(stage.folder, stage.lock);
        EXPECT_EQ(proof ? std::string() : proof.error(), c.error) << c.name;
    }
}

TEST(DirectorRuntimeProof, ProvesAgainAfterAFileChanged) {
    test::TempDir dir;
    const std::string node = "#!/bin/sh\necho node\n";
    auto stage = test::make_test_stage(dir / "vava662", node);
    auto first = prove_director_runtime_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(first) << first.error();

    // Same size, other content: only the file's identity tells.
    test::write_file(stage.folder / "runtime/node/bin/node", "#!/bin/sh\necho EVIL\n");
    testing::internal::CaptureStderr();
    auto changed = prove_director_runtime_with_lock(stage.folder, stage.lock);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed ? std::string() : changed.error(), "pinned_node_sha256_mismatch");
    EXPECT_NE(err.find("director_runtime_proved_again_after:pinned_node_identity_changed\n"), std::string::npos) << err;

    test::write_file(stage.folder / "runtime/node/bin/node", node);
    auto restored = prove_director_runtime_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_NE(restored->get(), first->get());
    auto cached = prove_director_runtime_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->get(), restored->get());
}

}  // namespace
}  // namespace zembrook
