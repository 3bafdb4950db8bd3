// Per-project folder names and the stage lock.

#include "runtime/stage_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "runtime/project_dir_name.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

TEST(ProjectDirName, NamesFollowTheIdentity) {
    WindowsFileIdentity windows{0x1234, {}};
    windows.file_id[15] = 0xab;
    struct Case {
        FilesystemIdentity identity;
        std::string name;
    } cases[] = {
        {unix_identity(2049, 131077), "project-2049-131077"},
        {unix_identity(0, 0), "project-0-0"},
        {unix_identity(UINT64_MAX, 1), "project-18446744073709551615-1"},
        {windows, "project-windows-v1-0000000000001234-000000000000000000000000000000ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_project_dir_name(c.identity), c.name);
        EXPECT_EQ(stage_contract_mirror_path("/data", c.identity), fs::path("/data/stage-contract-mirror-v1") / c.name);
    }
}

std::uint32_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(StageLock, OneHolderAtATimeAndTheFileIsReused) {
    test::TempDir dir;
    fs::path locks = dir / "data/stage-locks-v1";
    auto game = unix_identity(2049, 77);
    fs::path file = locks / "project-2049-77.lock";

    auto first = acquire_stage_lock(locks, game, "project_rename");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->path(), file);
    EXPECT_EQ(mode_of(locks), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(stage_lock_holder(file), "project_rename");

    // A second open in this same process is busy and disturbs nothing.
    auto second = acquire_stage_lock(locks, game, "asset_recovery");
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(stage_lock_holder(file), "project_rename");
    // Another project is its own lock.
    auto other = acquire_stage_lock(locks, unix_identity(2049, 78), "asset_recovery");
    ASSERT_TRUE(other.has_value() && other->has_value());

    release_stage_lock(**first);
    EXPECT_FALSE((*first)->held());
    EXPECT_EQ(stage_lock_holder(file), std::nullopt);
    release_stage_lock(**first);  // a second release does nothing
    ASSERT_TRUE(fs::exists(file));

    {
        auto again = acquire_stage_lock(locks, game, "asset_recovery");
        ASSERT_TRUE(again.has_value() && again->has_value());
        EXPECT_EQ(stage_lock_holder(file), "asset_recovery");
    }
    // Dropping the guard released it.
    EXPECT_EQ(stage_lock_holder(file), std::nullopt);
    auto last = acquire_stage_lock(locks, game, "project_rename");
    EXPECT_TRUE(last.has_value() && last->has_value());
}

TEST(StageLock, AFolderThatCannotBeMadeOrIsALinkHoldsNoLock) {
    test::TempDir dir;
    test::write_file(dir / "file", "x");
    auto blocked = acquire_stage_lock(dir / "file/stage-locks-v1", unix_identity(1, 2), "project_rename");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().starts_with("stage_lock_root_failed:")) << blocked.error();

    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "linked");
    auto linked = acquire_stage_lock(dir / "linked", unix_identity(1, 2), "project_rename");
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().starts_with("stage_lock_root_failed:")) << linked.error();
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // A link planted at the lock file's name is not opened.
    fs::create_directory(dir / "locks");
    fs::create_symlink(dir / "elsewhere/target", dir / "locks/project-1-2.lock");
    auto planted = acquire_stage_lock(dir / "locks", unix_identity(1, 2), "project_rename");
    ASSERT_FALSE(planted.has_value());
    EXPECT_TRUE(planted.error().starts_with("stage_population_lock_open_failed:")) << planted.error();
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(stage_lock_holder(dir / "locks/project-1-2.lock"), std::nullopt);
}

}  // namespace
}  // namespace zembrook
