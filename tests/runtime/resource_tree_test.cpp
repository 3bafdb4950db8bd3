#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/hashing.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/resource_tree.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;

struct Walked {
    Status status;
    WalkState state;
};

Walked walk(const fs::path& folder, std::uint64_t max_files = 100, std::uint64_t max_bytes = 1 << 20,
            std::uint64_t max_depth = 16, std::function<void(std::string_view, std::string_view)> observer = nullptr) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    WalkSettings settings{"t", max_files, max_files * max_depth + 1, max_bytes, max_depth, true, std::move(observer)};
    Walked walked{{}, {}};
    walked.status = walk_inventory(fd.get(), "", settings, walked.state);
    return walked;
}

// The digest computed by cmake/resource_tree_digest.sh (an independent
// implementation, used by the build for the lock) over the same three files.
TEST(ResourceTree, TheTreeDigestOrdersByBytesAndMatchesTheBuildsDigest) {
    TempDir dir;
    write_file(dir / "a/b", "hi\n");
    write_file(dir / "a-b/c", "x\n");
    write_file(dir / "top", "yo");
    auto walked = walk(dir.path());
    ASSERT_TRUE(walked.status) << walked.status.error();
    auto entries = walked.state.files;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.relative_path < b.relative_path; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].relative_path, "a-b/c");  // "-" (45) sorts before "/" (47)
    EXPECT_EQ(entries[1].relative_path, "a/b");
    EXPECT_EQ(resource_tree_sha256(entries), "0bb8af7a99f54d5bb6b247dbc183f19c83d0749d8653abed8aeb6e5126877b55");
    EXPECT_EQ(walked.state.folders, (std::set<std::string>{"a", "a-b"}));
    // No entries: the digest of the header and its zero byte alone.
    EXPECT_EQ(resource_tree_sha256({}), sha256_hex(std::string_view("ZEMBROOK_VAVA662_RESOURCE_TREE_V1\0", 34)));
}

struct WalkCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::uint64_t max_files, max_bytes, max_depth;
    std::string error;  // exact, or a prefix when it ends with ':'
};

TEST(ResourceTree, TheWalkRefusesWhatAPinnedTreeNeverHolds) {
    const auto two = [](const fs::path& d) {
        write_file(d / "x", "12");
        write_file(d / "y", "34");
    };
    const WalkCase cases[] = {
        {"hard link inside the tree", [](const fs::path& d) { write_file(d / "a", "1"); fs::create_hard_link(d / "a", d / "b"); },
         100, 100, 16, "t_inventory_hardlink_rejected"},
        {"link to a file", [](const fs::path& d) { write_file(d / "a", "1"); fs::create_symlink(d / "a", d / "l"); },
         100, 100, 16, "t_inventory_failed:Too many levels of symbolic links (os error 40)"},
        {"named pipe", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "p").c_str(), 0600), 0); }, 100, 100, 16,
         "t_inventory_special_entry"},
        {"two files, two allowed", two, 2, 100, 16, ""},
        {"three files, two allowed", [&](const fs::path& d) { two(d); write_file(d / "z", ""); }, 2, 100, 16,
         "t_inventory_file_limit_exceeded"},
        {"bytes at the limit", two, 100, 4, 16, ""},
        {"one byte over", two, 100, 3, 16, "t_inventory_byte_limit_exceeded"},
        {"a folder at depth one", [](const fs::path& d) { write_file(d / "s/f", ""); }, 100, 100, 1,
         "t_inventory_depth_exceeded"},
        {"a name that is not UTF-8", [](const fs::path& d) { write_file(d / "bad\xff", ""); }, 100, 100, 16,
         "t_inventory_failed:utf8"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.make(dir.path());
        auto walked = walk(dir.path(), c.max_files, c.max_bytes, c.max_depth);
        if (c.error.empty()) {
            EXPECT_TRUE(walked.status) << c.what << ": " << walked.status.error();
        } else {
            ASSERT_FALSE(walked.status) << c.what;
            EXPECT_EQ(walked.status.error(), c.error) << c.what;
        }
    }
}

TEST(ResourceTree, AFileOrFolderChangedDuringTheWalkIsRefused) {
    struct Change {
        const char* step;
        const char* path;
        std::function<void(const fs::path&)> change;
        const char* error;
    };
    const Change changes[] = {
        {"entry_opened", "f", [](const fs::path& d) { fs::last_write_time(d / "f", fs::file_time_type::clock::now() - std::chrono::hours(1)); },
         "t_inventory_entry_changed"},
        {"directory_before_resnapshot", "", [](const fs::path& d) { write_file(d / "g", ""); },
         "t_inventory_directory_changed"},
    };
    for (const auto& c : changes) {
        TempDir dir;
        write_file(dir / "f", "content");
        bool done = false;
        auto walked = walk(dir.path(), 100, 1 << 20, 16, [&](std::string_view step, std::string_view path) {
            if (!done && step == c.step && path == c.path) {
                done = true;
                c.change(dir.path());
            }
        });
        ASSERT_TRUE(done) << c.step;
        ASSERT_FALSE(walked.status) << c.step;
        EXPECT_EQ(walked.status.error(), c.error) << c.step;
    }
}

TEST(ResourceTree, OpeningBelowTheRootSplitsStrictly) {
    TempDir dir;
    write_file(dir / "a/b", "x");
    fs::create_symlink(dir / "a", dir / "l");
    UniqueFd root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* path : {"a/./b", "a//b", "", "../a/b", "a/"}) {
        auto opened = open_below_root(root.get(), path);
        ASSERT_FALSE(opened) << path;
        EXPECT_EQ(opened.error(), "resource_path_invalid") << path;
    }
    // "a/./b" is fine as a pinned text; only its use is strict.
    EXPECT_TRUE(check_pinned_path("a/./b", "x"));
    EXPECT_TRUE(open_below_root(root.get(), "a/b"));
    EXPECT_EQ(open_below_root(root.get(), "l/b").error(), "Not a directory (os error 20)");
    EXPECT_EQ(open_below_root(root.get(), "l", true).error(), "Not a directory (os error 20)");
    EXPECT_EQ(open_below_root(root.get(), "l").error(), "Too many levels of symbolic links (os error 40)");
}

}  // namespace
}  // namespace zembrook::test
