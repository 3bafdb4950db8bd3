#include <gtest/gtest.h>

#include <string>

#include "state/disk_use.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr std::uint64_t kMiB = 1 << 20;

TEST(DiskUse, MeasuresFilesButNotLinksOrLargeHardLinks) {
    TempDir dir;
    auto root = dir / "root";
    write_file(root / "a.txt", std::string(100, 'a'));
    write_file(root / "sub/b.txt", std::string(20, 'b'));
    write_file(root / "skipped/c.txt", std::string(7, 'c'));
    write_file(root / "big.bin", std::string(2 * kMiB, 'x'));
    fs::create_hard_link(root / "big.bin", root / "sub/big-again.bin");
    write_file(root / "small.bin", std::string(10, 's'));
    fs::create_hard_link(root / "small.bin", root / "small-again.bin");
    write_file(dir / "outside.bin", std::string(5000, 'o'));
    fs::create_symlink(dir / "outside.bin", root / "link.bin");
    fs::create_directory_symlink(dir.path(), root / "loop");

    EXPECT_EQ(measure_folder_bytes(root), 100u + 20 + 7 + 10 + 10);
    EXPECT_EQ(measure_folder_bytes(root, [&](const fs::path& folder) { return folder == root / "skipped"; }),
              100u + 20 + 10 + 10);
    EXPECT_EQ(measure_folder_bytes(root / "a.txt"), 100u);
    EXPECT_EQ(measure_folder_bytes(dir / "missing"), 0u);
    fs::remove(root / "sub/big-again.bin");
    EXPECT_EQ(measure_folder_bytes(root), 100u + 20 + 7 + 10 + 10 + 2 * kMiB);
    EXPECT_EQ(saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
}

TEST(DiskUse, ClearingKeepsWhatTheRuleKeepsAndReportsWhatStays) {
    TempDir dir;
    auto logs = dir / "logs";
    write_file(logs / "stderr.log", "keep");
    write_file(logs / "app.log", std::string(30, 'l'));
    write_file(logs / "old/stderr.log", "kept below");
    write_file(logs / "old/other.log", std::string(4, 'x'));
    write_file(logs / "gone/deep/x.log", std::string(6, 'y'));
    write_file(dir / "target.txt", "still here");
    fs::create_symlink(dir / "target.txt", logs / "link.log");
    auto cleared = clear_cache_folder_contents(logs, [](const fs::path& p) { return p.filename() == "stderr.log"; });
    EXPECT_EQ(cleared.freed_bytes, 30u + 4 + 6 + fs::path(dir / "target.txt").string().size());
    EXPECT_TRUE(cleared.held);
    EXPECT_TRUE(fs::exists(logs / "stderr.log"));
    EXPECT_TRUE(fs::exists(logs / "old/stderr.log"));
    EXPECT_FALSE(fs::exists(logs / "old/other.log"));
    EXPECT_FALSE(fs::exists(logs / "gone"));
    EXPECT_FALSE(fs::is_symlink(logs / "link.log"));
    EXPECT_EQ(test::read_file(dir / "target.txt"), "still here");

    auto downloads = dir / "template-downloads";
    write_file(downloads / "t.tpz.part", "partial");
    write_file(downloads / "done.tpz", std::string(2 * kMiB, 'd'));
    fs::create_hard_link(downloads / "done.tpz", dir / "elsewhere.tpz");
    auto second = clear_cache_folder_contents(downloads, [](const fs::path& p) { return p.extension() == ".part"; });
    EXPECT_EQ(second.freed_bytes, 0u);  // a large file with another name frees nothing
    EXPECT_FALSE(second.held);
    EXPECT_TRUE(fs::exists(downloads / "t.tpz.part"));
    EXPECT_FALSE(fs::exists(downloads / "done.tpz"));

    auto missing = clear_cache_folder_contents(dir / "missing", {});
    EXPECT_EQ(missing.freed_bytes, 0u);
    EXPECT_FALSE(missing.held);
}

TEST(DiskUse, ListsSelectedRegularFiles) {
    TempDir dir;
    write_file(dir / "a.mp4.partial", "12345");
    write_file(dir / "sub/b.mp4.partial", "12");
    write_file(dir / "sub/c.mp4", "done");
    fs::create_directory(dir / "d.partial");
    fs::create_symlink(dir / "a.mp4.partial", dir / "link.partial");
    auto files = list_clearable_files(dir.path(), [](const fs::path& p) { return p.extension() == ".partial"; });
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::pair<fs::path, std::uint64_t>>{{dir / "a.mp4.partial", 5},
                                                                      {dir / "sub/b.mp4.partial", 2}}));
}

}  // namespace
}  // namespace zembrook
