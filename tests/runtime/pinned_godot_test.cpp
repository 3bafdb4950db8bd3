#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "runtime/pinned_godot.hpp"
#include "support/child_process.hpp"
#include "test_stage.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;

struct GodotStage {
    TempDir dir{"zembrook-pinned-godot"};
    fs::path folder = dir / "vava662";
    std::string lock = make_godot_test_stage(folder).lock;
    fs::path executable = folder / "engine/godot/editor/godot";

    Result<std::shared_ptr<const PinnedGodot>> resolve(const fs::path& root) const {
        return resolve_pinned_godot_with_lock(root, lock);
    }
};

TEST(PinnedGodot, ResolvesOnceAndSharesTheProvedEngine) {
    GodotStage stage;
    auto first = stage.resolve(stage.folder);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)->executable_path, fs::canonical(stage.executable));
    EXPECT_EQ((*first)->files, 3u);
    EXPECT_EQ((*first)->max_depth, 2u);
    EXPECT_EQ((*first)->verified_executable.installed_path, "engine/godot/editor/godot");
    // The folder with a trailing or doubled "/" is the same entry.
    auto second = stage.resolve(stage.folder.string() + "/");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->get(), first->get());

    // What the process runner takes.
    auto launch = godot_executable(VerifiedGodot{*first});
    EXPECT_EQ(launch.path, (*first)->executable_path);
    EXPECT_EQ(launch.identity, (*first)->canonical_identity);
    EXPECT_TRUE(launch.reverify());
}

// The staged folder's engine (the stand-in executable the build pins).
TEST(PinnedGodot, TheStagedEngineResolvesAgainstTheBuiltInLock) {
    auto folder = fs::path(stage_dir()) / "lib/Zembrook/vava662";
    auto godot = resolve_pinned_godot(folder);
    ASSERT_TRUE(godot) << godot.error();
    EXPECT_EQ((*godot)->executable_path, fs::canonical(folder / "engine/godot/editor/godot"));
    EXPECT_EQ((*godot)->tree_path, "engine/godot/editor");
    EXPECT_TRUE(resolve_pinned_godot(folder.string() + "//"));
}

TEST(PinnedGodot, AnEngineChangedAfterItsProofIsRefusedForTheRestOfTheProcess) {
    struct Swap {
        const char* what;
        std::function<void(const GodotStage&)> change;
        std::string error;
    };
    const Swap swaps[] = {
        // The same bytes under a new inode: not the file that was hashed.
        {"executable copied over", [](const GodotStage& s) {
             fs::copy_file(s.executable, s.dir / "copy");
             fs::rename(s.dir / "copy", s.executable);
         }, "pinned_godot_app_tree_changed"},
        {"data file touched", [](const GodotStage& s) {
             fs::last_write_time(s.folder / "engine/godot/editor/share/version.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
         }, "pinned_godot_app_tree_changed"},
        {"extra file in the tree", [](const GodotStage& s) { write_file(s.folder / "engine/godot/editor/share/x", ""); },
         "component_godot_app_inventory_file_limit_exceeded"},
    };
    for (const auto& swap : swaps) {
        GodotStage stage;
        auto proved = stage.resolve(stage.folder);
        ASSERT_TRUE(proved) << proved.error();
        auto launch = godot_executable(VerifiedGodot{*proved});
        swap.change(stage);
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto again = stage.resolve(stage.folder);
            ASSERT_FALSE(again) << swap.what;
            EXPECT_EQ(again.error(), swap.error) << swap.what;
        }
        EXPECT_FALSE(launch.reverify()) << swap.what;
    }
}

TEST(PinnedGodot, TheProofRefusesATreeOtherThanTheLocked) {
    struct Case {
        const char* what;
        std::function<void(GodotStage&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"content changed", [](GodotStage& s) { write_file(s.folder / "engine/godot/editor/share/version.txt", "4.5\n"); },
         "pinned_godot_app_tree_mismatch"},
        {"executable hard-linked", [](GodotStage& s) { fs::create_hard_link(s.executable, s.dir / "other"); },
         "component_godot_app_inventory_hardlink_rejected"},
        {"executable is a link", [](GodotStage& s) {
             fs::rename(s.executable, s.dir / "real");
             fs::create_symlink(s.dir / "real", s.executable);
         }, "component_godot_app_inventory_failed:Too many levels of symbolic links (os error 40)"},
        {"empty folder in the tree", [](GodotStage& s) { fs::create_directory(s.folder / "engine/godot/editor/empty"); },
         "component_godot_app_unexpected_directory"},
        {"no godot-app", [](GodotStage& s) { s.lock = test_stage_lock("#!/bin/sh\necho node\n", "console.log('coordinator');\n", false); write_file(s.folder / "resource-lock.json", s.lock); },
         "pinned_godot_component_missing"},
    };
    for (const auto& c : cases) {
        GodotStage stage;
        c.change(stage);
        auto installed = load_installed_resources_with_lock(stage.folder, stage.lock);
        ASSERT_TRUE(installed) << c.what << ": " << installed.error();
        auto godot = load_pinned_godot(*installed);
        ASSERT_FALSE(godot) << c.what;
        EXPECT_EQ(godot.error(), c.error) << c.what;
    }
}

TEST(PinnedGodot, TheLaunchCacheProvesAnUnchangedTreeWithoutReadingIt) {
    GodotStage stage;
    TempDir data;
    {
        auto installed = load_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock);
        ASSERT_TRUE(installed) << installed.error();
        ASSERT_TRUE(load_pinned_godot(*installed));  // hashes, records and saves
    }
    // A file whose content changed behind an identity the cache still
    // names is taken on the cache's word: the proof read no content. (In
    // life the change time moves with every write, so the identity guards
    // this; here the cache is told the new identity.)
    write_file(stage.folder / "engine/godot/editor/share/README.txt", "engine NOTES\n");
    auto installed = load_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock);
    ASSERT_TRUE(installed);
    auto fd = open_below_root(installed->folder_fd(), "engine/godot/editor/share/README.txt");
    ASSERT_TRUE(fd);
    installed->launch_cache()->insert("engine/godot/editor/share/README.txt", identity_of_fd(fd->get()).value(),
                                      sha256_hex("engine notes\n"));
    EXPECT_TRUE(load_pinned_godot(*installed));

    // Without the lie, the changed identity misses the cache, the tree is
    // hashed and the change is found.
    auto honest = load_installed_resources_with_launch_cache(stage.folder, (data / "other").string(), stage.lock);
    ASSERT_TRUE(honest);
    EXPECT_EQ(load_pinned_godot(*honest).error(), "pinned_godot_app_tree_mismatch");
}

TEST(PinnedGodot, ConcurrentResolutionsShareOneProof) {
    GodotStage stage;
    std::vector<std::thread> threads;
    std::vector<const PinnedGodot*> seen(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            auto godot = stage.resolve(stage.folder);
            seen[i] = godot ? godot->get() : nullptr;
        });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(PinnedGodot, ADeveloperGodotIsRefusedAsAScriptOrAppImageAndRecheckedByIdentity) {
    struct Case {
        std::string head;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"#!/bin/sh\nexec godot\n", "developer_godot_script"},
        {std::string("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11), "developer_godot_appimage"},
        {std::string("\x7f" "ELF\x02\x01\x01\x00" "A", 9), std::nullopt},  // too short to see "AI"
        {std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10), std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
    };
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "engine", c.head);
        UniqueFd fd(::open((dir / "engine").c_str(), O_RDONLY | O_CLOEXEC));
        auto kind = classify_developer_godot_file(fd.get());
        ASSERT_TRUE(kind);
        EXPECT_EQ(*kind, c.refusal) << c.head;
    }
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(classify_developer_godot_file(folder.get()).error().starts_with("developer_godot_unreadable:"));

    struct stat st {};
    ASSERT_EQ(::stat((dir / "engine").c_str(), &st), 0);
    VerifiedGodot developer{DeveloperGodot{dir / "engine", identity_of(st)}};
    EXPECT_TRUE(verify_pinned_godot_identity(developer));
    write_file(dir / "other", "x");
    fs::rename(dir / "other", dir / "engine");
    EXPECT_EQ(verify_pinned_godot_identity(developer).error(), "developer_godot_identity_changed");
}

}  // namespace
}  // namespace zembrook::test
