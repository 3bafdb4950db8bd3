// The attachment reader over real files: kinds, limits, contents, display
// names, and the files it must refuse without hanging (links, folders,
// pipes, devices, another user's file).

#include "attachments/attachment_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "test_files.hpp"

namespace zembrook::attachments {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

std::string code_of(const Result<std::vector<DirectorAttachment>>& r) {
    if (r) return "ok";
    return r.error();
}

TEST(AttachmentReader, AcceptsFilesByKindAndContentAndRefusesTheRest) {
    TempDir dir("zembrook-attach");
    const std::string png = test::png_bytes(4, 4);
    write_file(dir / "Shot 1.PNG", png);
    write_file(dir / "shot.jpg", png);
    write_file(dir / "anim.gif", test::gif_bytes(100));
    write_file(dir / "notes.svg", "<svg/>");
    write_file(dir / "prod.env", "A=1");
    write_file(dir / "zero.md", std::string("a\0b", 3));
    write_file(dir / "latin1.txt", "caf\xe9");
    write_file(dir / "Makefile", "all:");
    write_file(dir / "archive.zip", "PK");
    write_file(dir / ".env", "A=1");
    write_file(dir / "exact.txt", std::string(262'144, 'a'));
    write_file(dir / "over.txt", std::string(262'145, 'a'));
    write_file(dir / "big.png", test::padded(png, 10'485'760));
    write_file(dir / "bigger.png", test::padded(png, 10'485'761));
    fs::create_directory(dir / "folder.txt");
    fs::create_symlink(dir / "prod.env", dir / "link.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string answer;
    };
    const Case cases[] = {
        {"Shot 1.PNG", "ok"},
        {"shot.jpg", "director_attachment_type_mismatch"},
        {"anim.gif", "ok"},
        {"notes.svg", "ok"},
        {"prod.env", "ok"},
        {"zero.md", "director_attachment_not_utf8"},
        {"latin1.txt", "director_attachment_not_utf8"},
        {"Makefile", "director_attachment_unsupported_type"},
        {"archive.zip", "director_attachment_unsupported_type"},
        {".env", "director_attachment_unsupported_type"},
        {"exact.txt", "ok"},
        {"over.txt", "director_attachment_too_large"},
        {"big.png", "ok"},
        {"bigger.png", "director_attachment_too_large"},
        {"folder.txt", "director_attachment_not_a_file"},
        {"link.txt", "director_attachment_not_a_file"},
        {"pipe.txt", "director_attachment_not_a_file"},  // answers at once: no writer is awaited
        {"missing.txt", "director_attachment_not_a_file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_of(inspect_attachment_files({dir / c.name})), c.answer) << c.name;
    EXPECT_EQ(code_of(inspect_attachment_files({"relative/notes.txt"})), "director_attachment_not_a_file");
    EXPECT_EQ(code_of(inspect_attachment_files({"/dev/null.txt"})), "director_attachment_not_a_file");

    auto shot = inspect_attachment_files({dir / "Shot 1.PNG"}).value();
    ASSERT_EQ(shot.size(), 1u);
    EXPECT_EQ(shot[0].path, dir / "Shot 1.PNG");
    EXPECT_EQ(shot[0].display_name, "Shot_1.PNG");
    EXPECT_EQ(shot[0].kind, AttachmentKind::image);
    EXPECT_EQ(shot[0].byte_length, png.size());
}

TEST(AttachmentReader, RefusesAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir("zembrook-attach");
    write_file(dir / "theirs.txt", "hello");
    ASSERT_EQ(::chown((dir / "theirs.txt").c_str(), 65534, 65534), 0);
    EXPECT_EQ(code_of(inspect_attachment_files({dir / "theirs.txt"})), "director_attachment_not_a_file");
}

TEST(AttachmentReader, CountsAndTotalsAreCheckedInOrder) {
    TempDir dir("zembrook-attach");
    write_file(dir / "a.txt", "a");
    std::vector<fs::path> nine(9, dir / "missing.txt");
    // Nine paths fail before any file is looked at (these do not exist).
    EXPECT_EQ(code_of(inspect_attachment_files(nine)), "director_attachment_too_many");
    EXPECT_EQ(code_of(inspect_attachment_files({})), "ok");

    const std::string png = test::png_bytes(2, 2);
    for (const char* name : {"1.png", "2.png", "3.png"}) write_file(dir / name, test::padded(png, 8 * 1024 * 1024));
    EXPECT_EQ(code_of(inspect_attachment_files({dir / "1.png", dir / "2.png"})), "ok");
    EXPECT_EQ(code_of(inspect_attachment_files({dir / "1.png", dir / "2.png", dir / "3.png"})),
              "director_attachment_total_too_large");

    // Pictures not allowed: refused before a.txt or the missing file is read;
    // a kind the reader does not know passes the picture rule.
    EXPECT_EQ(code_of(inspect_attachments_checking_images({dir / "a.txt", dir / "b.png"}, false)),
              "director_attachment_images_not_supported");
    EXPECT_EQ(code_of(inspect_attachments_checking_images({dir / "a.zip"}, false)),
              "director_attachment_unsupported_type");
    EXPECT_EQ(code_of(inspect_attachments_checking_images({dir / "a.txt"}, false)), "ok");
}

TEST(AttachmentReader, DisplayNamesAreShortAndSafe) {
    const std::string stem76(76, 'x');
    const struct {
        std::string given, name;
    } cases[] = {
        {"my r\xc3\xa9sum\xc3\xa9 (final).md", "my_r_sum_final_.md"},
        {"..hidden.txt", "hidden.txt"},
        {"a__b c.txt", "a_b_c.txt"},
        {"....", "attachment"},
        {"", "attachment"},
        {stem76 + ".txt", std::string(60, 'x') + ".txt"},
        {std::string(80, 'y'), std::string(64, 'y')},
        {"a." + std::string(70, 'z'), "a." + std::string(62, 'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachment_display_name(c.given), c.name) << c.given;
        EXPECT_LE(attachment_display_name(c.given).size(), 64u);
    }
}

TEST(AttachmentReader, PicturesForPreviewMustBePicturesWithinTheLimit) {
    TempDir dir("zembrook-attach");
    write_file(dir / "notes.TXT", "x");
    write_file(dir / "huge.png", test::padded(test::png_bytes(2, 2), 11 * 1024 * 1024));
    write_file(dir / "ok.png", test::png_bytes(2, 2));
    EXPECT_EQ(open_image_attachment(dir / "notes.TXT").error(), "director_attachment_unsupported_type");
    EXPECT_EQ(open_image_attachment(dir / "huge.png").error(), "director_attachment_too_large");
    auto ok = open_image_attachment(dir / "ok.png");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_GT(ok->size, 0u);
}

}  // namespace
}  // namespace zembrook::attachments
