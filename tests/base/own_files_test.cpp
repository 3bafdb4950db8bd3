#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/own_files.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binds a listening-free Unix socket at `path`, so a socket file exists there.
void plant_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(OwnFiles, ReadTakesOnlyARegularFileWithinItsCap) {
    test::TempDir dir;
    test::write_file(dir / "record.json", "{\"a\":1}");
    test::write_file(dir / "empty", "");
    test::write_file(dir / "big", std::string(65, 'x'));
    fs::create_symlink(dir / "record.json", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // a blocking open would hang here
    fs::create_directory(dir / "folder");
    plant_socket(dir / "socket");

    const std::string root = dir.str();
    struct Case { std::string name; std::optional<std::string> bytes; std::string error; };
    const Case cases[] = {
        {"record.json", "{\"a\":1}", ""},
        {"empty", "", ""},
        {"absent", std::nullopt, ""},
        {"link", std::nullopt, "own_file_not_regular:" + root + "/link"},
        {"dangling", std::nullopt, "own_file_not_regular:" + root + "/dangling"},
        {"pipe", std::nullopt, "own_file_not_regular:" + root + "/pipe"},
        {"folder", std::nullopt, "own_file_not_regular:" + root + "/folder"},
        {"socket", std::nullopt, "own_file_not_regular:" + root + "/socket"},
        {"big", std::nullopt, "own_file_too_large:" + root + "/big"},
        {"absent/below", std::nullopt, ""},
        {"record.json/below", std::nullopt, "own_file_unreadable:" + root + "/record.json/below: Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        auto read = read_own_file(dir / c.name, 64);
        if (!c.error.empty()) {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_EQ(*read, c.bytes) << c.name;
    }
    // Exactly at the cap is within it.
    auto at_cap = read_own_file(dir / "big", 65);
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->value().size(), 65u);
}

TEST(OwnFiles, WriteReplacesWholeAndPrivately) {
    test::TempDir dir;
    mode_t old_mask = ::umask(0);  // the mode must not depend on the caller's mask
    auto written = write_own_file(dir / "record.json", "first");
    ::umask(old_mask);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(test::read_file(dir / "record.json"), "first");
    EXPECT_EQ(mode_of(dir / "record.json"), 0600u);

    ASSERT_TRUE(write_own_file(dir / "record.json", "second, longer"));
    EXPECT_EQ(test::read_file(dir / "record.json"), "second, longer");
    ASSERT_TRUE(write_own_file(dir / "record.json", ""));
    EXPECT_EQ(test::read_file(dir / "record.json"), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"record.json"});
}

TEST(OwnFiles, WriteReplacesALinkAndNeverWritesThroughIt) {
    test::TempDir dir;
    test::write_file(dir / "elsewhere", "theirs");
    fs::create_symlink(dir / "elsewhere", dir / "record.json");
    fs::create_symlink(dir / "nowhere", dir / "dangling.json");

    ASSERT_TRUE(write_own_file(dir / "record.json", "ours"));
    EXPECT_FALSE(fs::is_symlink(dir / "record.json"));
    EXPECT_EQ(test::read_file(dir / "record.json"), "ours");
    EXPECT_EQ(test::read_file(dir / "elsewhere"), "theirs");

    ASSERT_TRUE(write_own_file(dir / "dangling.json", "ours"));
    EXPECT_FALSE(fs::is_symlink(dir / "dangling.json"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(OwnFiles, AFailedWriteLeavesNoTemporary) {
    test::TempDir dir;
    fs::create_directories(dir / "record.json" / "inside");
    auto written = write_own_file(dir / "record.json", "x");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("own_file_unwritable:" + dir.str() + "/record.json: ")) << written.error();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"record.json"});

    written = write_own_file(dir / "missing" / "record.json", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "own_file_unwritable:" + dir.str() + "/missing/record.json: No such file or directory (os error 2)");
}

TEST(OwnFiles, KeepExistingNeverReplaces) {
    test::TempDir dir;
    ASSERT_TRUE(write_own_file(dir / "answer.json", "one", OwnFileWrite::keep_existing));
    auto again = write_own_file(dir / "answer.json", "two", OwnFileWrite::keep_existing);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "own_file_exists:" + dir.str() + "/answer.json");
    EXPECT_EQ(test::read_file(dir / "answer.json"), "one");
    EXPECT_EQ(mode_of(dir / "answer.json"), 0600u);

    fs::create_symlink(dir / "nowhere", dir / "dangling.json");
    EXPECT_EQ(write_own_file(dir / "dangling.json", "x", OwnFileWrite::keep_existing).error(),
              "own_file_exists:" + dir.str() + "/dangling.json");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"answer.json", "dangling.json"}));
}

TEST(OwnFolders, MadePrivateAndNeverThroughALink) {
    test::TempDir dir;
    fs::create_directory(dir / "shared");
    fs::permissions(dir / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(create_own_folder(dir / "shared" / "a" / "b"));
    EXPECT_EQ(mode_of(dir / "shared" / "a"), 0700u);
    EXPECT_EQ(mode_of(dir / "shared" / "a" / "b"), 0700u);
    EXPECT_EQ(mode_of(dir / "shared"), 0755u);  // what already stood above is left alone

    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    ASSERT_TRUE(create_own_folder(dir / "open"));
    EXPECT_EQ(mode_of(dir / "open"), 0700u);

    fs::create_directory_symlink(dir / "open", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    test::write_file(dir / "file", "");
    const std::string root = dir.str();
    struct Case { std::string name, error; };
    const Case cases[] = {
        {"link", "own_folder_is_link:" + root + "/link"},
        {"dangling", "own_folder_is_link:" + root + "/dangling"},
        {"file", "own_folder_not_folder:" + root + "/file"},
        {"file/below", "own_folder_unavailable:" + root + "/file/below: Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        auto made = create_own_folder(dir / c.name);
        ASSERT_FALSE(made) << c.name;
        EXPECT_EQ(made.error(), c.error);
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
    fs::create_directory(dir / "theirs");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(create_own_folder(dir / "theirs").error(), "own_folder_foreign:" + root + "/theirs");
}

TEST(OwnFiles, ErrorReasonDropsCodeAndPath) {
    struct Case { std::string_view error, reason; };
    const Case cases[] = {
        {"own_file_unwritable:/a: b/c: No such file or directory (os error 2)", "No such file or directory (os error 2)"},
        {"own_folder_unavailable:/x: Not a directory (os error 20)", "Not a directory (os error 20)"},
        {"own_file_unreadable:/x: Permission denied (os error 13)", "Permission denied (os error 13)"},
        {"own_file_not_regular:/a: b", "own_file_not_regular"},
        {"own_folder_is_link:/l", "own_folder_is_link"},
        {"own_file_exists:/e", "own_file_exists"},
    };
    for (const auto& c : cases) EXPECT_EQ(own_file_error_reason(c.error), c.reason) << c.error;
}

}  // namespace
}  // namespace zembrook

namespace zembrook {
namespace {

// Only the writer's exact temporary shape names a writer.
TEST(OwnFileTemporaryName, NamesTheWriterOnlyForTheExactShape) {
    struct Case {
        std::string_view name;
        std::optional<pid_t> writer;
    };
    const Case cases[] = {
        {".settings.json.4242-0-0123456789abcdef.tmp", 4242},
        {".a.1-18446744073709551615-ffffffffffffffff.tmp", 1},
        {".a.b.c.77-3-0000000000000000.tmp", 77},
        {"settings.json.4242-0-0123456789abcdef.tmp", std::nullopt},  // no leading dot
        {"..4242-0-0123456789abcdef.tmp.", std::nullopt},
        {".settings.json.4242-0-0123456789ABCDEF.tmp", std::nullopt},  // upper-case hex
        {".settings.json.4242-0-0123456789abcde.tmp", std::nullopt},   // 15 digits
        {".settings.json.4242-0-0123456789abcdef0.tmp", std::nullopt}, // 17 digits
        {".settings.json.4242--0123456789abcdef.tmp", std::nullopt},
        {".settings.json.-0-0123456789abcdef.tmp", std::nullopt},
        {".settings.json.0-0-0123456789abcdef.tmp", std::nullopt},            // no process 0
        {".settings.json.4294967296-0-0123456789abcdef.tmp", std::nullopt},   // past any pid
        {".settings.json4242-0-0123456789abcdef.tmp", std::nullopt},           // no dot before the pid
        {"..4242-0-0123456789abcdef.tmp", std::nullopt},                       // no target
        {".settings.json.4242-0-0123456789abcdef.tmp.tmp", std::nullopt},
        {".settings.json.4242-0-0123456789abcdef", std::nullopt},
        {".Assets-moving-0123456789abcdef0123456789abcdef", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(own_file_temporary_writer(c.name), c.writer) << c.name;
}

}  // namespace
}  // namespace zembrook
