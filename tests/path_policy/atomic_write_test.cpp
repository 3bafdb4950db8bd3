#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "path_policy/atomic_write.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

class AtomicWrite : public RootedTest {
protected:
    // Entries of a folder that look like a temporary sibling of `name`.
    int temporaries(const std::string& folder, const std::string& name) const {
        int count = 0;
        for (const auto& entry : names(folder)) {
            if (entry.rfind("." + name + ".zembrook-tmp-", 0) == 0) ++count;
        }
        return count;
    }
};

TEST_F(AtomicWrite, WritesReplacesAndMakesMissingFolders) {
    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "sub/dir/file.txt", "one", AtomicWriteMode::Replace)), "ok");
    EXPECT_EQ(read("sub/dir/file.txt"), "one");
    EXPECT_EQ(mode("sub"), 0700u);
    EXPECT_EQ(mode("sub/dir"), 0700u);
    EXPECT_EQ(mode("sub/dir/file.txt"), 0600u);

    ::chmod(at("sub/dir/file.txt").c_str(), 0644);
    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "sub/dir/file.txt", "two", AtomicWriteMode::Replace)), "ok");
    EXPECT_EQ(read("sub/dir/file.txt"), "two");
    EXPECT_EQ(mode("sub/dir/file.txt"), 0600u);  // the replaced file's bits are not carried over

    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "empty", "", AtomicWriteMode::NoReplace)), "ok");
    EXPECT_EQ(read("empty"), "");
    EXPECT_EQ(names("."), (std::vector<std::string>{"empty", "sub"}));
}

TEST_F(AtomicWrite, NoReplaceRefusesAnExistingNameAndLeavesNoTemporary) {
    write("a.json", "old");
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "a.json", "new", AtomicWriteMode::NoReplace)),
              "project_rooted_replace_failed:a.json:File exists (os error 17)");
    EXPECT_EQ(read("a.json"), "old");
    EXPECT_EQ(temporaries(".", "a.json"), 0);
}

TEST_F(AtomicWrite, ReplacesALinkAsANameNeverItsTarget) {
    symlink(outside() + "/keep.txt", "link");
    const std::string before = outside_snapshot();
    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "link", "mine", AtomicWriteMode::Replace)), "ok");
    EXPECT_EQ(read("link"), "mine");
    EXPECT_EQ(outside_snapshot(), before);
}

TEST_F(AtomicWrite, RefusesPathsThatNameNothingOrEscape) {
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "", "x", AtomicWriteMode::Replace)), "project_path_empty");
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "../x", "x", AtomicWriteMode::Replace)),
              "project_path_lexical_component_invalid");
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), std::string("a\0b", 3), "x", AtomicWriteMode::Replace)),
              "project_rooted_temporary_name_invalid");
}

TEST_F(AtomicWrite, AReadOnlyFolderRefusesTheTemporary) {
    mkdirs("locked");
    test::chown_path(project(), test::kOtherUser);
    test::chown_path(at("locked"), test::kOtherUser);
    ::chmod(at("locked").c_str(), 0555);
    std::string answer = test::as_other_user(
        [&] { return outcome(write_rooted_file_atomic(root(), "locked/file", "x", AtomicWriteMode::Replace)); });
    EXPECT_EQ(answer, "project_rooted_write_open_failed:Permission denied (os error 13)");
    EXPECT_EQ(names("locked"), std::vector<std::string>{});
}

// Writes that store nothing or fail, and syncs that fail, on demand.
struct FaultyIo {
    static inline int write_errno = 0;  // 0: store nothing
    static inline int fsync_calls_before_failure = -1;
    static IoHooks hooks() {
        IoHooks h = real_io_hooks();
        h.write = [](int, const void*, std::size_t) -> ssize_t {
            if (write_errno == 0) return 0;
            errno = write_errno;
            return -1;
        };
        return h;
    }
    static IoHooks sync_hooks() {
        IoHooks h = real_io_hooks();
        h.fsync = [](int fd) {
            if (fsync_calls_before_failure-- <= 0) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        h.sleep_for = [](std::chrono::nanoseconds) {};
        h.now = [] {
            static auto t = std::chrono::steady_clock::time_point{};
            return t += std::chrono::milliseconds(300);
        };
        return h;
    }
};

TEST_F(AtomicWrite, WriteAndSyncFailuresNameThePathAndCleanUp) {
    static const IoHooks writes = FaultyIo::hooks();
    {
        ScopedIoHooks scoped(writes);
        FaultyIo::write_errno = ENOSPC;
        EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "d/f", "bytes", AtomicWriteMode::Replace)),
                  "project_rooted_write_failed:d/f:No space left on device (os error 28)");
        FaultyIo::write_errno = 0;
        EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "d/f", "bytes", AtomicWriteMode::Replace)),
                  "project_rooted_write_failed:d/f:failed to write whole buffer");
    }
    EXPECT_EQ(temporaries("d", "f"), 0);

    static const IoHooks syncs = FaultyIo::sync_hooks();
    ScopedIoHooks scoped(syncs);
    FaultyIo::fsync_calls_before_failure = 0;  // the temporary's sync
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "d/f", "bytes", AtomicWriteMode::Replace)),
              "project_rooted_write_sync_failed:d/f:Input/output error (os error 5)");
    EXPECT_FALSE(exists("d/f"));
    EXPECT_EQ(temporaries("d", "f"), 0);
    FaultyIo::fsync_calls_before_failure = 1;  // the folder's sync, after the rename
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "d/f", "bytes", AtomicWriteMode::Replace)),
              "project_rooted_parent_sync_failed:Input/output error (os error 5)");
    EXPECT_EQ(read("d/f"), "bytes");
}

TEST_F(AtomicWrite, ReplaceExpectedReplacesOnlyTheFileThatWasRead) {
    write("record.json", "v1");
    auto seen = read_rooted_file_identity(root(), "record.json");
    ASSERT_TRUE(seen);
    UnixFileIdentity expected{seen->device, seen->inode};

    ASSERT_EQ(outcome(write_rooted_file_atomic(root(), "record.json", "v2", AtomicWriteMode::replace_expected(expected))),
              "ok");
    EXPECT_EQ(read("record.json"), "v2");
    EXPECT_EQ(mode("record.json"), 0600u);

    // The name now holds another file: somebody else's write is left alone.
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "record.json", "v3", AtomicWriteMode::replace_expected(expected))),
              "project_rooted_replace_identity_changed:record.json");
    EXPECT_EQ(read("record.json"), "v2");

    mkdirs("folder");
    symlink("record.json", "link");
    for (const char* name : {"folder", "link"}) {
        auto other = read_rooted_file_identity(root(), "record.json");
        EXPECT_EQ(outcome(write_rooted_file_atomic(root(), name, "x",
                                                   AtomicWriteMode::replace_expected({other->device, other->inode}))),
                  std::string("project_rooted_replace_identity_changed:") + name);
    }
    EXPECT_EQ(outcome(write_rooted_file_atomic(root(), "missing", "x", AtomicWriteMode::replace_expected(expected))),
              "project_rooted_replace_failed:missing:No such file or directory (os error 2)");
    EXPECT_EQ(temporaries(".", "record.json") + temporaries(".", "missing") + temporaries(".", "link"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(at("folder")));
}

TEST_F(AtomicWrite, ComparesOnlySinglyLinkedRegularFilesByContent) {
    write("same", "content");
    EXPECT_TRUE(compare_rooted_file_bytes(root(), "same", "content"));
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "same", "conten"));
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "same", "content!"));
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "same", "CONTENT"));
    symlink("same", "link");
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "link", "content"));
    ASSERT_EQ(::link(at("same").c_str(), at("hard").c_str()), 0);
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "same", "content"));
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "missing", ""));
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "", ""));

    // Across the 128 KiB chunk boundary, with a difference in the second chunk.
    std::string big(131072 + 10, 'x');
    write("big", big);
    EXPECT_TRUE(compare_rooted_file_bytes(root(), "big", big));
    big.back() = 'y';
    EXPECT_FALSE(compare_rooted_file_bytes(root(), "big", big));
}

TEST_F(AtomicWrite, IfChangedLeavesAnIdenticalFileUntouched) {
    write("f", "same");
    struct timespec old_times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), old_times, 0), 0);
    EXPECT_EQ(write_rooted_file_if_changed(root(), "f", "same").value(), false);
    struct stat st {};
    ::stat(at("f").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1);
    EXPECT_EQ(write_rooted_file_if_changed(root(), "f", "different").value(), true);
    EXPECT_EQ(read("f"), "different");
}

TEST(AtomicWriteName, TemporaryNamesCarryARandomUuid) {
    std::string a = rooted_temporary_name("settings.json");
    std::string b = rooted_temporary_name("settings.json");
    const std::string prefix = ".settings.json.zembrook-tmp-";
    ASSERT_EQ(a.rfind(prefix, 0), 0u);
    std::string uuid = a.substr(prefix.size());
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_EQ(rooted_temporary_name("\xff").rfind(".\xEF\xBF\xBD.zembrook-tmp-", 0), 0u);
}

// Every legal name can be written: names whose temporary would pass the
// system's limit of 255 bytes get the short temporary name.
TEST_F(AtomicWrite, WritesNamesUpToTheSystemsLimit) {
    for (std::size_t length : {204u, 205u, 206u, 254u, 255u}) {
        std::string name(length, 'n');
        ASSERT_EQ(outcome(write_rooted_file_atomic(root(), name, "x", AtomicWriteMode::Replace)), "ok") << length;
        EXPECT_EQ(read(name), "x") << length;
        EXPECT_EQ(names(".").size(), 1u) << length;  // no temporary left beside it
        std::filesystem::remove(at(name));
    }
    EXPECT_EQ(rooted_temporary_name(std::string(204, 'n')).size(), 255u);
    EXPECT_EQ(rooted_temporary_name(std::string(205, 'n')).rfind(".zembrook-tmp-", 0), 0u);
}

}  // namespace
}  // namespace zembrook
