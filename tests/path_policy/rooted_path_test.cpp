#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "path_policy/io_hooks.hpp"
#include "path_policy/rooted_path.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

struct SplitCase {
    std::string_view path;
    std::vector<std::string> parts;
    std::string_view error;
};
const SplitCase kSplit[] = {
    {"a//b/", {"a", "b"}, ""},
    {"a/./b", {"a", "b"}, ""},
    {"a/", {"a"}, ""},
    {"a", {"a"}, ""},
    {"a/.", {"a"}, ""},
    {"", {}, ""},
    {"...", {"..."}, ""},
    {".a/b.", {".a", "b."}, ""},
    {std::string_view("a\0b/c", 5), {std::string("a\0b", 3), "c"}, ""},
    {"./a", {}, "project_path_lexical_component_invalid"},
    {".", {}, "project_path_lexical_component_invalid"},
    {"/a", {}, "project_path_lexical_component_invalid"},
    {"//a", {}, "project_path_lexical_component_invalid"},
    {"..", {}, "project_path_lexical_component_invalid"},
    {"a/..", {}, "project_path_lexical_component_invalid"},
    {"a/../b", {}, "project_path_lexical_component_invalid"},
};

TEST(RootedPath, SplitsAndRefusesEscapes) {
    for (const auto& c : kSplit) {
        auto r = split_rooted_relative_path(c.path);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.path << ": " << r.error();
            EXPECT_EQ(*r, c.parts) << c.path;
        } else {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error(), c.error) << c.path;
        }
    }
}

TEST(RootedPath, ValidatesComponentsForNul) {
    EXPECT_EQ(validate_rooted_path_component("name").value(), "name");
    EXPECT_EQ(validate_rooted_path_component(std::string("a\0b", 3)).error(), "project_path_component_invalid");
}

using RootedDirectory = RootedTest;

TEST_F(RootedDirectory, CreateModeMakesPrivateFoldersAndRefusesFilesAndLinks) {
    ASSERT_EQ(outcome(create_rooted_directories(root(), "a/b/c")), "ok");
    EXPECT_EQ(mode("a"), 0700u);
    EXPECT_TRUE(exists("a/b/c"));
    // An existing folder and the empty path are fine and change nothing.
    EXPECT_EQ(outcome(create_rooted_directories(root(), "a/b")), "ok");
    EXPECT_EQ(outcome(create_rooted_directories(root(), "")), "ok");

    write("file", "x");
    EXPECT_EQ(outcome(open_rooted_directory(root(), {"file", "y"}, true)),
              "project_rooted_directory_open_failed:Not a directory (os error 20)");
    symlink("a", "link");
    for (bool create : {false, true}) {
        EXPECT_EQ(outcome(open_rooted_directory(root(), {"link", "b"}, create)),
                  "project_rooted_directory_open_failed:Not a directory (os error 20)");
    }
    EXPECT_FALSE(exists("a/b/y"));
    EXPECT_EQ(outcome(open_rooted_directory(root(), {"missing"}, false)),
              "project_rooted_directory_open_failed:No such file or directory (os error 2)");
    // A NUL is found when the walk reaches it, after earlier folders were made.
    EXPECT_EQ(outcome(open_rooted_directory(root(), {"made", std::string("x\0y", 3)}, true)),
              "project_path_component_invalid");
    EXPECT_TRUE(exists("made"));
}

TEST_F(RootedDirectory, OptionalWalkTellsMissingFromBroken) {
    mkdirs("a/b");
    write("file", "x");
    auto missing = open_rooted_directory_optional(root().fd.get(), {"a", "nope", "c"});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
    auto found = open_rooted_directory_optional(root().fd.get(), {"a", "b"});
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ(outcome(open_rooted_directory_optional(root().fd.get(), {"file"})),
              "project_rooted_optional_directory_open_failed:Not a directory (os error 20)");
}

TEST_F(RootedDirectory, ChildIdentityBindsFoldersOnTheRootsDevice) {
    mkdirs("a/b");
    auto child = read_rooted_child_identity(root(), "a/b");
    ASSERT_TRUE(child) << child.error();
    struct stat st {};
    ASSERT_EQ(::stat(at("a/b").c_str(), &st), 0);
    EXPECT_EQ(child->inode, st.st_ino);
    EXPECT_EQ(child->path, project() + "/a/b");
    EXPECT_TRUE(identity_is(child->identity, st.st_dev, st.st_ino));

    auto again = read_rooted_child_identity(root(), "a/b", child->identity);
    EXPECT_TRUE(again);
    EXPECT_EQ(outcome(read_rooted_child_identity(root(), "a/b", unix_identity(st.st_dev, st.st_ino + 1))),
              "project_rooted_child_identity_changed");
    EXPECT_EQ(outcome(read_rooted_child_identity(root(), "a/b", WindowsFileIdentity{})),
              "project_rooted_child_identity_changed");
    EXPECT_EQ(outcome(read_rooted_child_identity(root(), "")), "project_rooted_child_path_empty");
}

TEST(RootedDirectoryDevice, ChildOnAnotherDeviceIsRefused) {
    struct stat dev {}, shm {};
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev) {
        GTEST_SKIP() << "needs /dev/shm mounted apart from /dev";
    }
    auto root = test::bind_root("/dev");
    EXPECT_EQ(outcome(read_rooted_child_identity(root, "shm")), "project_rooted_child_identity_invalid");
}

// fsync that always fails, on a clock that only sleeps move.
struct FailingSync {
    static inline std::chrono::steady_clock::time_point clock{};
    static inline std::vector<long> sleeps_ms;
    static inline int calls = 0;
    static inline int error = EAGAIN;
    static IoHooks hooks() {
        IoHooks h = real_io_hooks();
        h.fsync = [](int) {
            ++calls;
            errno = error;
            return -1;
        };
        h.now = [] { return clock; };
        h.sleep_for = [](std::chrono::nanoseconds d) {
            sleeps_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
            clock += d;
        };
        return h;
    }
};

TEST_F(RootedDirectory, FsyncRetriesForOneSecondWithDoublingWaits) {
    static const IoHooks hooks = FailingSync::hooks();
    FailingSync::calls = 0;
    FailingSync::sleeps_ms.clear();
    FailingSync::error = EAGAIN;
    {
        ScopedIoHooks scoped(hooks);
        auto synced = fsync_with_retry(root().fd.get());
        ASSERT_FALSE(synced);
        EXPECT_EQ(synced.error(), EAGAIN);
        EXPECT_EQ(outcome(sync_rooted_directory(root())),
                  "project_rooted_sync_failed:Resource temporarily unavailable (os error 11)");
    }
    EXPECT_EQ(FailingSync::sleeps_ms, (std::vector<long>{20, 40, 80, 160, 250, 250, 200}));
    EXPECT_EQ(FailingSync::calls, 8 + 1);  // eight retried attempts, then one plain sync
}

// After a write-back error the kernel has dropped the unwritten pages, so a
// retried fsync would succeed over lost data: these fail at the first error.
TEST_F(RootedDirectory, FsyncFailsAtOnceWhenWrittenDataMayBeLost) {
    static const IoHooks hooks = FailingSync::hooks();
    for (int error : {EIO, ENOSPC, EDQUOT}) {
        FailingSync::calls = 0;
        FailingSync::sleeps_ms.clear();
        FailingSync::error = error;
        ScopedIoHooks scoped(hooks);
        auto synced = fsync_with_retry(root().fd.get());
        ASSERT_FALSE(synced) << error;
        EXPECT_EQ(synced.error(), error);
        EXPECT_EQ(FailingSync::calls, 1) << error;
        EXPECT_TRUE(FailingSync::sleeps_ms.empty()) << error;
    }
    FailingSync::error = EAGAIN;
}

TEST_F(RootedDirectory, FsyncRetryStopsAtTheFirstSuccess) {
    static int failures_left;
    static const IoHooks hooks = [] {
        IoHooks h = real_io_hooks();
        h.fsync = [](int fd) {
            if (failures_left-- > 0) {
                errno = EAGAIN;
                return -1;
            }
            return ::fsync(fd);
        };
        h.sleep_for = [](std::chrono::nanoseconds) {};
        return h;
    }();
    failures_left = 2;
    ScopedIoHooks scoped(hooks);
    EXPECT_TRUE(fsync_with_retry(root().fd.get()));
}

}  // namespace
}  // namespace zembrook
