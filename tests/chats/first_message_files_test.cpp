#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chats/first_message_files.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

TEST(FirstMessageFiles, NamesAreMadeSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"sky.png", "sky.png"},
        {"a/b:c*d?.txt", "a_b_c_d_.txt"},
        {"  \x01notes\x7f ", "_notes_"},
        {"   ", "file"},
        {"caf\xC3\xA9 \xC2\x85.md", "caf\xC3\xA9 _.md"},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(first_message_file_name(given), expected) << given;
}

TEST(FirstMessageFiles, TakenNamesAreNumberedAndNeverReplaced) {
    test::TempDir dir;
    auto root = open_project_root(dir.str()).value();
    fs::create_directory(dir / "references");
    test::write_file(dir / "references" / "sky.png", "old");
    auto written = write_first_message_files(
                       root, {{"sky.png", "new"}, {"sky.png", "newer"}, {".env", "x"}, {".env", "y"}})
                       .value();
    EXPECT_EQ(written, (std::vector<std::string>{"res://references/sky (2).png", "res://references/sky (3).png",
                                                 "res://references/.env", "res://references/.env (2)"}));
    EXPECT_EQ(test::read_file(dir / "references" / "sky.png"), "old");
    EXPECT_EQ(test::read_file(dir / "references" / "sky (3).png"), "newer");
    EXPECT_EQ(fs::status(dir / "references" / "sky (2).png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FirstMessageFiles, NameExhaustedAfter999) {
    test::TempDir dir;
    auto root = open_project_root(dir.str()).value();
    fs::create_directory(dir / "references");
    test::write_file(dir / "references" / "a.txt", "");
    for (int n = 2; n <= kMostFirstMessageNameNumber; ++n)
        test::write_file(dir / "references" / ("a (" + std::to_string(n) + ").txt"), "");
    auto written = write_first_message_files(root, {{"a.txt", "x"}});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "first_message_files_name_exhausted");
}

}  // namespace
}  // namespace zembrook
