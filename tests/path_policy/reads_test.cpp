#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "path_policy/bounded_read.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/lock_files.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

using LockFiles = RootedTest;

TEST_F(LockFiles, CreatesExclusivelyAndAcceptsOnlyPrivateFilesOfThisUser) {
    auto created = open_rooted_lock_file(root(), "locks/history.lock", true);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(mode("locks/history.lock"), 0600u);
    EXPECT_EQ(mode("locks"), 0700u);
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "locks/history.lock", true)),
              "project_rooted_lock_open_failed:File exists (os error 17)");
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "locks/history.lock", false)), "ok");

    const struct {
        mode_t mode;
        std::string answer;
    } modes[] = {
        {0640, "project_rooted_lock_identity_invalid"},
        {0700, "project_rooted_lock_identity_invalid"},
        {04600, "ok"},
    };
    for (const auto& c : modes) {
        ::chmod(at("locks/history.lock").c_str(), c.mode);
        EXPECT_EQ(outcome(open_rooted_lock_file(root(), "locks/history.lock", false)), c.answer) << std::oct << c.mode;
    }
    ::chmod(at("locks/history.lock").c_str(), 0600);
    test::chown_path(at("locks/history.lock"), test::kOtherUser);
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "locks/history.lock", false)), "project_rooted_lock_identity_invalid");

    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "elsewhere/x.lock", false)),
              "project_rooted_directory_open_failed:No such file or directory (os error 2)");
    EXPECT_FALSE(exists("elsewhere"));
    mkdirs("dir");
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "dir/x.lock", false)),
              "project_rooted_lock_open_failed:No such file or directory (os error 2)");
    fifo("dir/pipe");
    EXPECT_EQ(outcome(open_rooted_lock_file(root(), "dir/pipe", false)), "project_rooted_lock_identity_invalid");
}

using PlainReads = RootedTest;

TEST_F(PlainReads, ReadWholeFilesButNeverThroughALinkOrFromAPipe) {
    write("empty", "");
    write("text", "hello");
    symlink("text", "link");
    mkdirs("folder");
    fifo("pipe");
    EXPECT_EQ(read_rooted_file_to_end(root(), "empty").value(), "");
    EXPECT_EQ(read_rooted_file_to_end(root(), "text").value(), "hello");
    EXPECT_EQ(outcome(read_rooted_file_to_end(root(), "link")),
              "project_rooted_read_open_failed:Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(outcome(read_rooted_file_to_end(root(), "folder")),
              "project_rooted_read_failed:Is a directory (os error 21)");
    EXPECT_EQ(outcome(read_rooted_file_to_end(root(), "pipe")), "project_rooted_read_special_file_rejected");
    EXPECT_EQ(outcome(read_rooted_file_to_end(root(), "")), "project_path_empty");
    // The plain open hands over whatever the name is, a pipe included, without waiting.
    EXPECT_EQ(outcome(open_rooted_file_for_reading(root(), "pipe")), "ok");
}

using BoundedRead = RootedTest;

TEST_F(BoundedRead, TheLimitIsInclusive) {
    write("ten", "0123456789");
    EXPECT_EQ(read_rooted_file(root(), "ten", 10).value(), "0123456789");
    EXPECT_EQ(outcome(read_rooted_file(root(), "ten", 9)), "project_rooted_read_too_large");
    write("empty", "");
    int checks = 0;
    auto counting = [&]() -> Status {
        ++checks;
        return {};
    };
    EXPECT_EQ(read_rooted_file(root(), "empty", 0, counting).value(), "");
    EXPECT_EQ(checks, 1);  // once, before the read that finds the end

    std::string big(2 * 131072 + 5, 'z');
    write("big", big);
    checks = 0;
    EXPECT_EQ(read_rooted_file(root(), "big", big.size(), counting).value(), big);
    EXPECT_EQ(checks, 4);  // three chunks and the end
}

TEST_F(BoundedRead, RefusesEscapesLinksSpecialFilesAndStops) {
    write("dir/file", "x");
    symlink("dir", "dirlink");
    symlink("dir/file", "filelink");
    fifo("pipe");
    socket("sock");
    mkdirs("folder");
    const struct {
        std::string path;
        std::uint64_t limit;
        std::string answer;
    } cases[] = {
        {"", 10, "project_path_empty"},
        {"dir/../dir/file", 10, "project_path_lexical_component_invalid"},
        {"filelink", 10, "project_rooted_read_open_failed:Too many levels of symbolic links (os error 40)"},
        {"dirlink/file", 10, "project_rooted_directory_open_failed:Not a directory (os error 20)"},
        {"missing", 10, "project_rooted_read_open_failed:No such file or directory (os error 2)"},
        {"pipe", 10, "project_rooted_read_special_file_rejected"},
        {"sock", 10, "project_rooted_read_open_failed:No such device or address (os error 6)"},
        {"folder", 1 << 20, "project_rooted_read_failed:Is a directory (os error 21)"},
        {"folder", 1, "project_rooted_read_too_large"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_rooted_file(root(), c.path, c.limit)), c.answer) << c.path;

    auto stopped = []() -> Status { return fail("release_export_stopped"); };
    EXPECT_EQ(outcome(read_rooted_file(root(), "dir/file", 10, stopped)), "release_export_stopped");
}

TEST_F(BoundedRead, AnUnreadableFileIsAPermissionError) {
    write("secret", "x");
    ::chmod(at("secret").c_str(), 0);
    EXPECT_EQ(test::as_other_user([&] { return outcome(read_rooted_file(root(), "secret", 10)); }),
              "project_rooted_read_open_failed:Permission denied (os error 13)");
}

TEST_F(BoundedRead, AFileThatGrowsPastTheLimitWhileReadIsRefused) {
    std::string start(131072, 'a');
    write("growing", start);
    int chunk = 0;
    auto grow = [&]() -> Status {
        // Between the size check and the second read the file doubles.
        if (++chunk == 2) test::write_file(at("growing"), start + start);
        return {};
    };
    EXPECT_EQ(outcome(read_rooted_file(root(), "growing", start.size() + 10, grow)), "project_rooted_read_too_large");
}

using OptionalRead = RootedTest;

TEST_F(OptionalRead, AbsenceIsNoneButEveryOtherFileMustBeProper) {
    write("ok", "bytes");
    write("empty", "");
    write("linked", "x");
    ASSERT_EQ(::link(at("linked").c_str(), at("linked2").c_str()), 0);
    write("foreign", "x");
    test::chown_path(at("foreign"), test::kOtherUser);
    symlink("ok", "link");
    symlink("nowhere", "dangling");
    mkdirs("folder");
    fifo("pipe");

    auto none = read_rooted_file_optional(root(), "missing", 100);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(read_rooted_file_optional(root(), "ok", 5).value().value(), "bytes");
    EXPECT_EQ(read_rooted_file_optional(root(), "ok", UINT64_MAX).value().value(), "bytes");
    EXPECT_EQ(read_rooted_file_optional(root(), "empty", 0).value().value(), "");

    const struct {
        std::string path;
        std::string answer;
    } cases[] = {
        {"", "project_path_empty"},
        {"nodir/missing", "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
        {"link", "project_rooted_optional_read_open_failed:Too many levels of symbolic links (os error 40)"},
        {"dangling", "project_rooted_optional_read_open_failed:Too many levels of symbolic links (os error 40)"},
        {"folder", "project_rooted_optional_read_identity_invalid.kind"},
        {"pipe", "project_rooted_optional_read_identity_invalid.kind"},
        {"foreign", "project_rooted_optional_read_identity_invalid.uid"},
        {"linked", "project_rooted_optional_read_identity_invalid.links"},
        {"ok", "project_rooted_optional_read_identity_invalid.size"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_rooted_file_optional(root(), c.path, 4)), c.answer) << c.path;
}

using Streams = RootedTest;

TEST_F(Streams, CreateSetsTheExactModeAndNeverReusesAName) {
    mode_t old_mask = ::umask(077);
    auto stream = create_rooted_write_stream(root(), "asset.bin", 0644);
    ::umask(old_mask);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(mode("asset.bin"), 0644u);
    ASSERT_EQ(::write(stream->get(), "abc", 3), 3);

    symlink("nowhere", "dangling");
    const struct {
        std::string path;
        mode_t mode;
        std::string answer;
    } cases[] = {
        {"new", 0640, "project_rooted_file_mode_invalid"},
        {"asset.bin", 0600, "project_rooted_stream_create_failed:File exists (os error 17)"},
        {"dangling", 0600, "project_rooted_stream_create_failed:File exists (os error 17)"},
        {"missing/new", 0600, "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(create_rooted_write_stream(root(), c.path, c.mode)), c.answer) << c.path;
    }
    EXPECT_FALSE(exists("new"));
    EXPECT_FALSE(exists("missing"));
}

TEST_F(Streams, ReadStreamsCarryTheIdentitySeenAtOpening) {
    write("file", "data");
    write("empty", "");
    auto stream = open_rooted_read_stream(root(), "file");
    ASSERT_TRUE(stream) << stream.error();
    struct stat st {};
    ::stat(at("file").c_str(), &st);
    EXPECT_EQ(stream->identity.inode, st.st_ino);
    EXPECT_EQ(stream->identity.size, 4u);
    EXPECT_EQ(stream->identity.link_count, 1u);
    EXPECT_EQ(open_rooted_read_stream(root(), "empty")->identity.size, 0u);
    char buffer[8];
    EXPECT_EQ(::read(stream->file.get(), buffer, sizeof buffer), 4);

    auto missing_dir = open_rooted_read_stream_optional(root(), "nodir/file");
    ASSERT_TRUE(missing_dir);
    EXPECT_FALSE(missing_dir->has_value());
    EXPECT_EQ(outcome(open_rooted_read_stream(root(), "nodir/file")),
              "project_rooted_directory_open_failed:No such file or directory (os error 2)");
}

TEST_F(Streams, ReadStreamsRefuseImproperFilesWithTheirCodes) {
    write("linked", "x");
    ASSERT_EQ(::link(at("linked").c_str(), at("linked2").c_str()), 0);
    write("foreign", "x");
    test::chown_path(at("foreign"), test::kOtherUser);
    symlink("linked", "link");
    fifo("pipe");
    mkdirs("folder");
    const struct {
        std::string path;
        std::string plain;
        std::string optional;
    } cases[] = {
        {"linked", "project_rooted_stream_read_identity_invalid",
         "project_rooted_optional_stream_read_identity_invalid.links"},
        {"foreign", "project_rooted_stream_read_identity_invalid",
         "project_rooted_optional_stream_read_identity_invalid.uid"},
        {"pipe", "project_rooted_stream_read_identity_invalid",
         "project_rooted_optional_stream_read_identity_invalid.kind"},
        {"folder", "project_rooted_stream_read_identity_invalid",
         "project_rooted_optional_stream_read_identity_invalid.kind"},
        {"link", "project_rooted_stream_read_open_failed:Too many levels of symbolic links (os error 40)",
         "project_rooted_optional_stream_read_open_failed:Too many levels of symbolic links (os error 40)"},
        {"missing", "project_rooted_stream_read_open_failed:No such file or directory (os error 2)", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(open_rooted_read_stream(root(), c.path)), c.plain) << c.path;
        EXPECT_EQ(outcome(open_rooted_read_stream_optional(root(), c.path)), c.optional) << c.path;
    }
}

}  // namespace
}  // namespace zembrook
