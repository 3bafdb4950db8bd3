#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/hashing.hpp"
#include "runtime/installed_tree.hpp"
#include "runtime/resource_lock.hpp"
#include "support/child_process.hpp"
#include "test_stage.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;

// A resources folder holding exactly what its lock pins.
struct PinnedStage {
    TempDir dir{"zembrook-installed-tree"};
    fs::path folder = dir / "vava662";
    std::string lock = make_checked_test_stage(folder).lock;

    Result<VerifiedInstalledTree> verify() const { return verify_installed_resources_with_lock(folder, lock); }
};

TEST(InstalledTree, AFolderHoldingExactlyTheLockedFilesPasses) {
    PinnedStage stage;
    auto tree = stage.verify();
    ASSERT_TRUE(tree) << tree.error();
    // What it proved, for those who would otherwise read the files again.
    EXPECT_EQ(tree->folder, stage.folder);
    std::vector<std::string> paths;
    for (const auto& [path, file] : tree->files) {
        paths.push_back(path);
        EXPECT_EQ(file.identity.size, fs::file_size(stage.folder / path)) << path;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"coordinator/localDesktopCoordinator.mjs", "licenses/node.txt",
                                               "provenance/coordinator-input-lock.json", "resource-lock.json",
                                               "runtime/node/bin/node"}));
}

TEST(InstalledTree, TheStagedResourcesPassAgainstTheBuiltInLock) {
    auto verified = verify_installed_resources(fs::path(stage_dir()) / "lib/Zembrook/vava662");
    EXPECT_TRUE(verified) << verified.error();
}

struct Tamper {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string error;  // exact, or a prefix when it ends with ':'
};

TEST(InstalledTree, RefusesEveryChangeToTheFolder) {
    const Tamper cases[] = {
        {"extra empty file", [](const fs::path& f) { write_file(f / "runtime/extra.txt", ""); },
         "installed_resource_inventory_mismatch:found=12:expected=11:unexpected=runtime/extra.txt:missing=none"},
        {"extra empty folder", [](const fs::path& f) { fs::create_directory(f / "coordinator/more"); },
         "installed_resource_inventory_mismatch:found=12:expected=11:unexpected=coordinator/more:missing=none"},
        {"extra file with bytes", [](const fs::path& f) { write_file(f / "notes.txt", "x"); },
         "installed_resource_inventory_byte_limit_exceeded"},
        {"changed bundle", [](const fs::path& f) { write_file(f / "coordinator/localDesktopCoordinator.mjs", "console.log('coordinaTor');\n"); },
         "pinned_coordinator_bundle_sha256_mismatch"},
        {"missing node", [](const fs::path& f) { fs::remove(f / "runtime/node/bin/node"); },
         "pinned_component_node-executable_read_failed:"},
        {"link beside the files", [](const fs::path& f) { fs::create_symlink("/etc/hostname", f / "runtime/link"); },
         "installed_resource_inventory_failed:Too many levels of symbolic links (os error 40)"},
        {"hard link to a pinned file", [](const fs::path& f) { fs::create_hard_link(f / "runtime/node/bin/node", f / "node-too"); },
         "pinned_component_node-executable_hardlink_rejected"},
        {"named pipe beside the files", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "runtime/fifo").c_str(), 0600), 0); },
         "installed_resource_inventory_special_entry"},
        {"truncated node", [](const fs::path& f) { fs::resize_file(f / "runtime/node/bin/node", 3); },
         "pinned_component_node-executable_size_mismatch"},
        {"lock one byte different", [](const fs::path& f) {
             auto lock = read_file(f / "resource-lock.json");
             lock[lock.size() / 2] ^= 1;
             write_file(f / "resource-lock.json", lock);
         }, "resource_lock_bytes_mismatch"},
    };
    for (const auto& c : cases) {
        PinnedStage stage;
        c.change(stage.folder);
        auto verified = stage.verify();
        ASSERT_FALSE(verified) << c.what;
        if (c.error.ends_with(':')) EXPECT_TRUE(verified.error().starts_with(c.error)) << c.what << ": " << verified.error();
        else EXPECT_EQ(verified.error(), c.error) << c.what;
    }
}

// The engine tree is proved with the rest: its files by path, size and
// digest, nothing more in it.
TEST(InstalledTree, AnEngineTreeIsProvedFileByFile) {
    TempDir dir{"zembrook-installed-tree"};
    auto stage = make_godot_test_stage(dir / "vava662");
    auto tree = verify_installed_resources_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_TRUE(tree->files.contains("engine/godot/editor/share/version.txt"));
    EXPECT_EQ(tree->files.at("engine/godot/editor/godot").sha256, sha256_hex(kGodotTreeFiles[0].second));

    write_file(stage.folder / "engine/godot/editor/share/version.txt", "4.5\n");
    EXPECT_EQ(verify_installed_resources_with_lock(stage.folder, stage.lock).error(),
              "installed_component_tree_mismatch:godot-app");
}

// A start after a passed proof reads only states: the cache the first
// start saved gives every digest. A file changed since then has another
// identity, misses the cache, is hashed and refused.
TEST(InstalledTree, AWarmStartTakesDigestsFromTheLaunchCacheOnlyForUnchangedFiles) {
    TempDir dir{"zembrook-installed-tree"};
    TempDir data;
    auto stage = make_godot_test_stage(dir / "vava662");
    ASSERT_TRUE(verify_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock));
    ASSERT_TRUE(fs::exists(data / "runtime-launch-cache-v1.json"));
    {
        auto installed = load_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock);
        ASSERT_TRUE(installed);
        // Every pinned file, the tree's included, is in the cache.
        EXPECT_EQ(installed->launch_cache()->size(), 8u);
    }

    // Proof that the warm check reads no content: node's bytes change, and
    // the cache is told node's new identity with the pinned digest.
    const std::string node = read_file(stage.folder / "runtime/node/bin/node");
    std::string changed = node;
    changed[0] = '?';
    write_file(stage.folder / "runtime/node/bin/node", changed);
    {
        auto installed = load_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock);
        ASSERT_TRUE(installed);
        struct stat st {};
        ASSERT_EQ(::stat((stage.folder / "runtime/node/bin/node").c_str(), &st), 0);
        installed->launch_cache()->insert("runtime/node/bin/node", identity_of(st), sha256_hex(node));
        EXPECT_TRUE(verify_loaded_resources(*installed, stage.lock));
    }
    // The cache as saved: node's entry is for its old identity.
    auto refused = verify_installed_resources_with_launch_cache(stage.folder, data.path(), stage.lock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "pinned_component_node-executable_sha256_mismatch");
}

}  // namespace
}  // namespace zembrook::test
