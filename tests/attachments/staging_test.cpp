// Pasted texts and pictures staged as files of their own in a private
// folder, and the start-up sweep of the turn attachments folder.

#include "attachments/staging.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/temp_dir.hpp"
#include "test_files.hpp"

namespace zembrook::attachments {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

fs::path canonical_dir(const TempDir& dir) { return fs::canonical(dir.path()); }

std::uint32_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::size_t entries(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Staging, PastedTextBecomesAPrivateFileInAPrivateFolder) {
    TempDir dir("zembrook-stage");
    const fs::path data = canonical_dir(dir);
    auto staged = stage_clipboard_text("  hello\n", data);
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_EQ(staged->size(), 1u);
    const auto& file = (*staged)[0];
    EXPECT_EQ(file.path.parent_path(), data / "director-clipboard-v1");
    EXPECT_TRUE(std::regex_match(file.display_name, std::regex("message-[0-9a-f]{8}\\.txt"))) << file.display_name;
    EXPECT_EQ(file.kind, AttachmentKind::text);
    EXPECT_EQ(file.byte_length, 8u);
    EXPECT_EQ(test::read_file(file.path), "  hello\n");
    EXPECT_EQ(mode_of(file.path), 0600u);
    EXPECT_EQ(mode_of(data / "director-clipboard-v1"), 0700u);
}

TEST(Staging, RefusedPastesLeaveNothingBehind) {
    TempDir dir("zembrook-stage");
    const fs::path data = canonical_dir(dir);
    const fs::path folder = data / "director-clipboard-v1";
    EXPECT_EQ(stage_clipboard_text(" \n\t\u3000", data).error(), "director_attachment_unreadable");
    EXPECT_EQ(stage_clipboard_text(std::string(262'145, 'a'), data).error(), "director_attachment_too_large");
    EXPECT_EQ(entries(folder), 0u);
    // A byte 0 is found by the inspection after writing; the file goes again.
    EXPECT_EQ(stage_clipboard_text(std::string("a\0b", 3), data).error(), "director_attachment_not_utf8");
    EXPECT_EQ(entries(folder), 0u);
    EXPECT_EQ(stage_clipboard_image("not a picture", data).error(), "director_attachment_unsupported_type");
    EXPECT_EQ(stage_clipboard_image(test::padded(test::png_bytes(2, 2), 10'485'761), data).error(),
              "director_attachment_too_large");
    EXPECT_EQ(entries(folder), 0u);
}

TEST(Staging, PastedPicturesAreNamedByTheirType) {
    TempDir dir("zembrook-stage");
    const fs::path data = canonical_dir(dir);
    const struct {
        std::string bytes, extension;
    } cases[] = {{test::png_bytes(3, 3), "png"}, {test::jpeg_bytes(3, 3), "jpg"}, {test::gif_bytes(40), "gif"}};
    for (const auto& c : cases) {
        auto staged = stage_clipboard_image(c.bytes, data);
        ASSERT_TRUE(staged) << staged.error();
        const auto& file = (*staged)[0];
        EXPECT_TRUE(std::regex_match(file.path.filename().string(),
                                     std::regex("pasted-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\." +
                                                c.extension)))
            << file.path;
        EXPECT_EQ(file.kind, AttachmentKind::image);
        EXPECT_EQ(file.byte_length, c.bytes.size());
    }
}

TEST(Staging, AStagingFolderThatIsNotPrivateIsRefused) {
    TempDir dir("zembrook-stage");
    const fs::path data = canonical_dir(dir);
    fs::create_directory(data / "director-clipboard-v1");
    ::chmod((data / "director-clipboard-v1").c_str(), 0755);
    EXPECT_EQ(stage_clipboard_text("hi", data).error(), "director_attachment_staging_failed");
    fs::remove(data / "director-clipboard-v1");
    fs::create_directory(data / "elsewhere", data);
    ::chmod((data / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(data / "elsewhere", data / "director-clipboard-v1");
    EXPECT_EQ(stage_clipboard_text("hi", data).error(), "director_attachment_staging_failed");
    EXPECT_EQ(entries(data / "elsewhere"), 0u);
    if (::geteuid() == 0) {
        fs::remove(data / "director-clipboard-v1");
        fs::create_directory(data / "director-clipboard-v1");
        ::chmod((data / "director-clipboard-v1").c_str(), 0700);
        ASSERT_EQ(::chown((data / "director-clipboard-v1").c_str(), 65534, 65534), 0);
        EXPECT_EQ(stage_clipboard_text("hi", data).error(), "director_attachment_staging_failed");
    }
}

TEST(Staging, TheStartUpSweepEmptiesOnlyTheTurnFolder) {
    TempDir dir("zembrook-stage");
    const fs::path data = canonical_dir(dir);
    ASSERT_TRUE(clear_attachment_staging(data));
    EXPECT_FALSE(fs::exists(data / "director-attachments-v1"));

    fs::create_directories(data / "director-attachments-v1/turn-1");
    ::chmod((data / "director-attachments-v1").c_str(), 0700);
    write_file(data / "director-attachments-v1/turn-1/a.txt", "a");
    ASSERT_TRUE(stage_clipboard_text("kept", data));
    ASSERT_TRUE(clear_attachment_staging(data));
    EXPECT_TRUE(fs::is_directory(data / "director-attachments-v1"));
    EXPECT_EQ(entries(data / "director-attachments-v1"), 0u);
    EXPECT_EQ(entries(data / "director-clipboard-v1"), 1u);

    ::chmod((data / "director-attachments-v1").c_str(), 0755);
    EXPECT_EQ(clear_attachment_staging(data).error(), "director_attachment_staging_failed");
    EXPECT_TRUE(clear_attachment_staging(data / "missing").error().starts_with(
        "director_attachment_staging_failed:support_root:"));
}

}  // namespace
}  // namespace zembrook::attachments
