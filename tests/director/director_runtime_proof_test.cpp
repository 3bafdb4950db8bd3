#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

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

// Counts how often a file is read, as the kernel reports it: an open
// followed by reads before its close is one reading. Opening and closing it
// without reading (an identity re-check) does not count.
class ReadCounter {
public:
    explicit ReadCounter(const fs::path& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE);
    }
    ~ReadCounter() { ::close(fd_); }
    // The readings since the last call.
    int readings() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) read_since_open_ = false;
                if ((event->mask & IN_ACCESS) && !read_since_open_) {
                    read_since_open_ = true;
                    ++readings_;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return std::exchange(readings_, 0);
    }

private:
    int fd_;
    bool read_since_open_ = false;
    int readings_ = 0;
};

// The start's order: the installed-tree check, the proof made from it, then
// the warm-up's proof and every later use.
TEST(DirectorRuntimeProof, AStartReadsNodeOnceAndStillCatchesALaterChange) {
    test::TempDir dir;
    const std::string node = "#!/bin/sh\necho node\n";
    auto stage = test::make_checked_test_stage(dir / "vava662", node);
    const fs::path node_file = stage.folder / "runtime/node/bin/node";
    ReadCounter reads(node_file);

    auto tree = verify_installed_resources_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(tree) << tree.error();
    auto seeded = seed_director_runtime_proof(*tree);
    ASSERT_TRUE(seeded) << seeded.error();
    EXPECT_EQ((*seeded)->node.path, node_file);
    EXPECT_EQ((*seeded)->node.file.identity, tree->files.at("runtime/node/bin/node").identity);
    EXPECT_EQ((*seeded)->coordinator.path, stage.folder / "coordinator/localDesktopCoordinator.mjs");
    auto warm = prove_director_runtime_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(warm) << warm.error();
    EXPECT_EQ(warm->get(), seeded->get());
    auto later = prove_director_runtime_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->get(), seeded->get());
    EXPECT_EQ(reads.readings(), 1);

    // Node replaced after the check by other bytes of the same size.
    test::write_file(node_file, "#!/bin/sh\necho EVIL\n");
    reads.readings();
    testing::internal::CaptureStderr();
    auto changed = prove_director_runtime_with_lock(stage.folder, stage.lock);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed ? std::string() : changed.error(), "pinned_node_sha256_mismatch");
    EXPECT_NE(err.find("director_runtime_proved_again_after:pinned_node_identity_changed\n"), std::string::npos) << err;
    EXPECT_EQ(reads.readings(), 1);
}

TEST(DirectorRuntimeProof, ASeedNeedsTheCheckToHaveCoveredNodeAndTheCoordinator) {
    test::TempDir dir;
    auto stage = test::make_checked_test_stage(dir / "vava662");
    auto tree = verify_installed_resources_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(tree) << tree.error();
    auto without_node = *tree;
    without_node.files.erase("runtime/node/bin/node");
    auto seeded = seed_director_runtime_proof(without_node);
    EXPECT_EQ(seeded ? std::string() : seeded.error(), "pinned_node_unchecked");
    auto without_coordinator = *tree;
    without_coordinator.files.erase("coordinator/localDesktopCoordinator.mjs");
    seeded = seed_director_runtime_proof(without_coordinator);
    EXPECT_EQ(seeded ? std::string() : seeded.error(), "pinned_director_coordinator_unchecked");
}

}  // namespace
}  // namespace zembrook
