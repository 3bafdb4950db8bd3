#include <gtest/gtest.h>

#include "path_policy/fs_identity.hpp"
#include "path_policy/fs_identity_codec.hpp"

namespace zembrook {
namespace {

TEST(FilesystemIdentity, FormatsKeysAndParsesThemBack) {
    WindowsFileIdentity windows;
    windows.volume_serial_number = 0xabc;
    for (std::size_t i = 0; i < 16; ++i) windows.file_id[i] = static_cast<std::uint8_t>(0xf0 - i);
    const struct {
        FilesystemIdentity identity;
        std::string key;
    } cases[] = {
        {unix_identity(0x801, 1), "unix-v1:0000000000000801:0000000000000001"},
        {unix_identity(0, 0), "unix-v1:0000000000000000:0000000000000000"},
        {unix_identity(UINT64_MAX, UINT64_MAX), "unix-v1:ffffffffffffffff:ffffffffffffffff"},
        {windows, "windows-v1:0000000000000abc:f0efeeedecebeae9e8e7e6e5e4e3e2e1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_file_identity_key(c.identity), c.key);
        auto parsed = parse_file_identity_key(c.key);
        ASSERT_TRUE(parsed) << c.key;
        EXPECT_EQ(*parsed, c.identity) << c.key;
    }
    EXPECT_EQ(format_file_identity_key(unix_identity(1, 2)).size(), 41u);
    EXPECT_EQ(format_file_identity_key(windows).size(), 60u);
}

TEST(FilesystemIdentity, RefusesEveryOtherText) {
    const char* cases[] = {
        "unix-v1:000000000000080A:0000000000000001",   // uppercase digit
        "unix-v1:000000000000801:0000000000000001",    // 15 digits
        "unix-v1:00000000000000801:0000000000000001",  // 17 digits
        " unix-v1:0000000000000801:0000000000000001",
        "unix-v1:0000000000000801:0000000000000001 ",
        "unix-v1:0000000000000801:0000000000000001:",
        "unix-v1:0000000000000801",
        "unix-v1:0000000000000801:00000000000000000000000000000001",  // 32-digit inode
        "windows-v1:0000000000000abc:0000000000000001",               // 16-digit file id
        "windows-v1:0000000000000abc:f0efeeedecebeae9e8e7e6e5e4e3e2eg",
        "unix-v2:0000000000000801:0000000000000001",
        "",
        "unix-v1::",
    };
    for (const char* text : cases) EXPECT_EQ(parse_file_identity_key(text).error(), "filesystem_identity_invalid") << text;
}

struct RecordedFolder {
    FilesystemIdentity identity;
};
ZEMBROOK_RECORD(RecordedFolder, required<&R::identity>("identity"));

TEST(FilesystemIdentity, TravelsInRecordsAsItsKeyText) {
    const std::string key = "unix-v1:0000000000000801:0000000000000001";
    auto read = codec::read<RecordedFolder>(R"({"identity":")" + key + R"("})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->identity, unix_identity(0x801, 1));
    EXPECT_EQ(codec::write(*read), R"({"identity":")" + key + R"("})");
    EXPECT_EQ(codec::read<RecordedFolder>(R"({"identity":"unix-v1:1:2"})").error(),
              "filesystem_identity_invalid at line 1 column 26");
    EXPECT_EQ(codec::read<RecordedFolder>(R"({"identity":2049})").error(),
              "invalid type: integer `2049`, expected a string at line 1 column 16");
    EXPECT_FALSE(codec::read<RecordedFolder>(R"({"identity":null})"));
}

}  // namespace
}  // namespace zembrook
