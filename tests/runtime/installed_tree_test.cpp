#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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
    EXPECT_EQ(paths, (std::vector<std::string>{"coordinator/localDesktopCoordinator.mjs",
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
         "installed_resource_inventory_mismatch:found=10:expected=9:unexpected=runtime/extra.txt:missing=none"},
        {"extra empty folder", [](const fs::path& f) { fs::create_directory(f / "coordinator/more"); },
         "installed_resource_inventory_mismatch:found=10:expected=9:unexpected=coordinator/more:missing=none"},
        {"extra file with bytes", [](const fs::path& f) { write_file(f / "notes.txt", "x"); },
         "installed_resource_inventory_byte_limit_exceeded"},
        {"changed bundle", [](const fs::path& f) { write_file(f / "coordinator/localDesktopCoordinator.mjs", "console.log('coordinaTor');\n"); },
         "pinned_coordinator_bundle_sha256_mismatch"},
        {"missing node", [](const fs::path& f) { fs::remove(f / "runtime/node/bin/node"); },
         "pinned_component_node-executable_read_failed:"},
        {"link beside the files", [](const fs::path& f) { fs::create_symlink("/etc/hostname", f / "runtime/link"); },
         "installed_resource_inventory_symlink_rejected:"},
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

}  // namespace
}  // namespace zembrook::test
