#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "path_policy/exclusive_file.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/link_publish.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/rooted_test_support.hpp"
#include "base/hashing.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

using NewFiles = RootedTest;

// Counts write calls, to see the content go out in 128 KiB chunks.
struct CountingWrites {
    static inline int calls = 0;
    static IoHooks hooks() {
        IoHooks h = real_io_hooks();
        h.write = [](int fd, const void* data, std::size_t size) {
            ++calls;
            return ::write(fd, data, size);
        };
        return h;
    }
};

TEST_F(NewFiles, WritesNewFilesInChunksAndNeverOverwrites) {
    static const IoHooks counting = CountingWrites::hooks();
    ScopedIoHooks scoped(counting);
    const struct {
        std::size_t size;
        int writes;
    } sizes[] = {{0, 0}, {131072, 1}, {131073, 2}};
    for (const auto& c : sizes) {
        CountingWrites::calls = 0;
        std::string name = "deep/er/f" + std::to_string(c.size);
        EXPECT_EQ(write_rooted_file_new(root(), name, std::string(c.size, 'q')).value(), c.size);
        EXPECT_EQ(CountingWrites::calls, c.writes) << c.size;
        EXPECT_EQ(read(name), std::string(c.size, 'q'));
        EXPECT_EQ(mode(name), 0600u);
    }
    write("taken", "mine");
    EXPECT_EQ(outcome(write_rooted_file_new(root(), "taken", "theirs")),
              "project_rooted_write_new_open_failed:File exists (os error 17)");
    EXPECT_EQ(read("taken"), "mine");
    symlink(outside() + "/new", "planted");
    EXPECT_EQ(outcome(write_rooted_file_new(root(), "planted", "x")),
              "project_rooted_write_new_open_failed:File exists (os error 17)");
    EXPECT_EQ(outcome(write_rooted_file_new(root(), "", "x")), "project_path_empty");
}

TEST_F(NewFiles, AStoppedExportLeavesTheEmptyFileAndWritesNothing) {
    auto stopped = []() -> Status { return fail("release_export_stopped"); };
    EXPECT_EQ(outcome(write_rooted_file_new_with_stop(root(), "staged", "content", stopped)), "release_export_stopped");
    EXPECT_EQ(read("staged"), "");
    int checks = 0;
    auto counting = [&]() -> Status {
        ++checks;
        return {};
    };
    EXPECT_EQ(outcome(write_rooted_file_new_with_stop(root(), "staged2", std::string(131073, 'a'), counting)), "ok");
    EXPECT_EQ(checks, 4);  // two chunks, the end, and once more before the syncs
}

// Reports "interrupted" once, then hands out its bytes.
class FlakySource final : public SourceReader {
public:
    explicit FlakySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::expected<std::size_t, SourceReadError> read(char* buffer, std::size_t length) override {
        if (!interrupted_) {
            interrupted_ = true;
            return std::unexpected(SourceReadError{true, "interrupted"});
        }
        std::size_t n = std::min(length, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    bool interrupted_ = false;
};

TEST_F(NewFiles, CopiesFromSourcesAndDigestsRangesOnTheWay) {
    FlakySource flaky("from a source");
    EXPECT_EQ(write_rooted_file_new_from_source(root(), "copied", flaky, {}).value(), 13u);
    EXPECT_EQ(read("copied"), "from a source");

    auto artifact = std::make_shared<InMemoryArtifact>("0123456789abcdef");
    RangedHashingSource range(artifact, 4, 10);
    EXPECT_EQ(write_rooted_file_new_from_source(root(), "range", range, {}).value(), 6u);
    EXPECT_EQ(read("range"), "456789");
    EXPECT_EQ(range.finish_digest(), sha256_hex("456789"));

    RangedHashingSource empty(artifact, 10, 10);
    EXPECT_EQ(write_rooted_file_new_from_source(root(), "empty", empty, {}).value(), 0u);
    EXPECT_EQ(empty.finish_digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    RangedHashingSource past(artifact, 10, 40);
    EXPECT_EQ(outcome(write_rooted_file_new_from_source(root(), "past", past, {})),
              "project_rooted_write_new_source_failed:release_export_artifact_range_invalid");
    EXPECT_EQ(past.position(), 10u);
}

TEST_F(NewFiles, WriteFailuresKeepTheirShapes) {
    static const IoHooks full = [] {
        IoHooks h = real_io_hooks();
        h.write = [](int, const void*, std::size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        return h;
    }();
    ScopedIoHooks scoped(full);
    EXPECT_EQ(outcome(write_rooted_file_new(root(), "f", "x")),
              "project_rooted_write_new_failed:No space left on device (os error 28)");
    EXPECT_TRUE(exists("f"));  // left for the caller to remove
}

using Publication = RootedTest;

TEST_F(Publication, LinksAFileUnderASecondNameWithoutReplacing) {
    write("staged/template.zip", "zip");
    ASSERT_EQ(outcome(publish_rooted_file_by_link(root(), "staged/template.zip", "published/t.zip")), "ok");
    auto a = read_rooted_file_identity(root(), "staged/template.zip").value();
    auto b = read_rooted_file_identity(root(), "published/t.zip").value();
    EXPECT_EQ(a.identity, b.identity);
    // Two names: the single-link reads refuse both until one goes.
    EXPECT_EQ(outcome(open_rooted_read_stream(root(), "published/t.zip")), "project_rooted_stream_read_identity_invalid");

    const struct {
        std::string source, destination, answer;
    } cases[] = {
        {"staged/template.zip", "published/t.zip", "project_rooted_publish_new_failed:File exists (os error 17)"},
        {"staged/template.zip", "staged/template.zip", "project_rooted_publish_new_failed:File exists (os error 17)"},
        {"staged/missing", "published/m", "project_rooted_publish_new_failed:No such file or directory (os error 2)"},
        {"nodir/x", "published/n", "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
        {"staged", "published/dir", "project_rooted_publish_new_failed:Operation not permitted (os error 1)"},
        {"", "x", "project_path_empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(publish_rooted_file_by_link(root(), c.source, c.destination)), c.answer) << c.source;
    }
    EXPECT_EQ(read("published/t.zip"), "zip");
}

TEST_F(Publication, SyncsRegularFilesOnly) {
    write("f", "x");
    mkdirs("dir");
    symlink("f", "link");
    EXPECT_EQ(outcome(sync_rooted_file(root(), "f")), "ok");
    EXPECT_EQ(outcome(sync_rooted_file(root(), "dir")), "project_rooted_sync_file_not_regular");
    EXPECT_EQ(outcome(sync_rooted_file(root(), "link")),
              "project_rooted_sync_file_open_failed:Too many levels of symbolic links (os error 40)");
}

}  // namespace
}  // namespace zembrook
