// Stored pictures and sounds as data URLs: the digest rule, previews, the
// raw fallbacks, and files that must be refused without hanging.

#include "attachments/stored_media.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "attachments/image_preview.hpp"
#include "base/hashing.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "test_files.hpp"

namespace zembrook::attachments {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

const std::string kDigest(64, 'a');

std::string answer_of(const Result<std::optional<std::string>>& r) {
    if (!r) return "error: " + r.error();
    if (!*r) return "null";
    return **r;
}

std::string url(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," + base64_encode(bytes);
}

// The size of the PNG inside a preview's data URL.
std::pair<int, int> preview_size(const std::string& data_url) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(data_url.starts_with(prefix));
    auto png = base64_decode_strict(data_url.substr(prefix.size()), data_url.size()).value();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::pair<int, int> size{pixbuf ? gdk_pixbuf_get_width(pixbuf) : 0, pixbuf ? gdk_pixbuf_get_height(pixbuf) : 0};
    g_object_unref(loader);
    return size;
}

TEST(MessageImages, TheDigestNamesTheFileOrNothing) {
    EXPECT_EQ(locate_message_image("/d", kDigest), fs::path("/d/message-images-v1/" + kDigest));
    for (std::string bad : {std::string(64, 'A'), std::string(63, 'a'), std::string(65, 'a'), "../" + std::string(61, 'a')}) {
        EXPECT_FALSE(locate_message_image("/d", bad)) << bad;
        EXPECT_EQ(answer_of(message_image_body("/d", bad, true)), "error: message_image_hash_invalid");
        EXPECT_EQ(answer_of(read_chat_picture_file("/d", bad)), "error: chat_picture_name_invalid");
    }
}

TEST(MessageImages, PreviewsRawFallbacksAndRefusals) {
    TempDir dir("zembrook-media");
    const fs::path images = dir / "message-images-v1";
    auto put = [&](const std::string& bytes) { write_file(images / kDigest, bytes); };

    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, false)), "null");

    for (auto [w, h] : {std::pair{1024, 512}, {16, 16}}) {
        put(test::png_bytes(w, h));
        auto preview = message_image_body(dir.path(), kDigest, false);
        ASSERT_TRUE(preview && *preview) << answer_of(preview);
        EXPECT_EQ(preview_size(**preview), (std::pair{256, 256})) << w << "x" << h;
    }
    const std::string jpeg = test::jpeg_bytes(300, 200);
    put(jpeg);
    EXPECT_EQ(preview_size(answer_of(message_image_body(dir.path(), kDigest, false))), (std::pair{256, 256}));
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, true)), url("image/jpeg", jpeg));

    const std::string small_gif = test::gif_bytes(1024 * 1024 + 512 * 1024);
    put(small_gif);
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, false)), url("image/gif", small_gif));
    const std::string large_gif = test::gif_bytes(3 * 1024 * 1024);
    put(large_gif);
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, false)), "null");
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, true)), url("image/gif", large_gif));
    put(test::padded(test::png_bytes(2, 2), 11 * 1024 * 1024));
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, false)), "null");
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, true)), "null");
    put("plain text");
    EXPECT_EQ(answer_of(message_image_body(dir.path(), kDigest, true)), "null");

    // A link at the digest is not followed; a pipe is refused at once.
    fs::remove(images / kDigest);
    write_file(dir / "elsewhere.png", test::png_bytes(2, 2));
    fs::create_symlink(dir / "elsewhere.png", images / kDigest);
    EXPECT_TRUE(answer_of(message_image_body(dir.path(), kDigest, true)).starts_with("error: message_image_read_failed:"));
    fs::remove(images / kDigest);
    ASSERT_EQ(::mkfifo((images / kDigest).c_str(), 0600), 0);
    EXPECT_TRUE(answer_of(message_image_body(dir.path(), kDigest, true)).starts_with("error: message_image_read_failed:"));
}

TEST(ChatPictures, PngFirstAndContentMustMatchItsName) {
    TempDir dir("zembrook-media");
    const std::string png = test::png_bytes(5, 5), jpeg = test::jpeg_bytes(5, 5);
    EXPECT_EQ(answer_of(read_chat_picture_file(dir.path(), kDigest)), "null");
    write_file(dir / (kDigest + ".jpg"), jpeg);
    EXPECT_EQ(answer_of(read_chat_picture_file(dir.path(), kDigest)), url("image/jpeg", jpeg));
    write_file(dir / (kDigest + ".png"), png);
    EXPECT_EQ(answer_of(read_chat_picture_file(dir.path(), kDigest)), url("image/png", png));
    write_file(dir / (kDigest + ".png"), jpeg);
    EXPECT_EQ(answer_of(read_chat_picture_file(dir.path(), kDigest)), "error: chat_picture_invalid");
    write_file(dir / (kDigest + ".png"), test::padded(png, 16'777'217));
    EXPECT_EQ(answer_of(read_chat_picture_file(dir.path(), kDigest)), "error: chat_picture_invalid");
}

TEST(ChatSounds, FormatsPathsAndSpecialFiles) {
    TempDir dir("zembrook-media");
    const std::string id3 = "ID3\x03" + std::string(20, 'x');
    write_file(dir / "Chime.MP3", id3);
    write_file(dir / "sync.mp3", "\xff\xfb\x90");
    write_file(dir / "a.ogg", "OggS....");
    write_file(dir / "a.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    write_file(dir / "notes.wav", "just text, not a sound");
    write_file(dir / "exact.ogg", test::padded("OggS", 25'165'824));
    write_file(dir / "over.ogg", test::padded("OggS", 25'165'825));
    fs::create_directory(dir / "x.wav");
    fs::create_symlink(dir / "a.wav", dir / "link.wav");
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    const std::string d = dir.str();
    const struct {
        std::string path, answer;
    } cases[] = {
        {d + "/Chime.MP3", url("audio/mpeg", id3)},
        {d + "/sync.mp3", url("audio/mpeg", "\xff\xfb\x90")},
        {d + "/a.ogg", url("audio/ogg", "OggS....")},
        {d + "/missing.wav", "null"},
        {"sounds/a.wav", "error: chat_sound_path_invalid: sounds/a.wav"},
        {"/home/a/../b.wav", "error: chat_sound_path_invalid: /home/a/../b.wav"},
        {d + "/a.flac", "error: chat_sound_format_invalid: " + d + "/a.flac"},
        {d + "/notes.wav", "error: chat_sound_format_invalid: " + d + "/notes.wav"},
        {d + "/over.ogg", "error: chat_sound_too_large: " + d + "/over.ogg"},
        {d + "/x.wav", "error: chat_sound_not_a_file: " + d + "/x.wav"},
        {d + "/link.wav", "error: chat_sound_not_a_file: " + d + "/link.wav"},
        {d + "/pipe.wav", "error: chat_sound_not_a_file: " + d + "/pipe.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_of(read_chat_sound_file(c.path)), c.answer) << c.path;
    EXPECT_TRUE(answer_of(read_chat_sound_file(d + "/a.wav")).starts_with("data:audio/wav;base64,"));
    EXPECT_TRUE(answer_of(read_chat_sound_file(d + "/exact.ogg")).starts_with("data:audio/ogg;base64,"));
}

TEST(PreviewBudget, AtMostTwoDecodeAtOnceAndAThirdWaits) {
    ImagePreviewBudget budget(2, 134'742'016);
    const std::uint64_t largest = ImagePreviewBudget::charge_of(4096, 2048);
    ASSERT_TRUE(budget.admit(largest));
    ASSERT_TRUE(budget.admit(largest));
    std::atomic<bool> third{false};
    std::thread waiter([&] {
        if (budget.admit(largest)) third = true;
    });
    ASSERT_TRUE(test::wait_until([&] { return budget.waiting() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(third);
    budget.release(largest);
    ASSERT_TRUE(test::wait_until([&] { return third.load(); }, std::chrono::seconds(10)));
    waiter.join();
    EXPECT_EQ(budget.active(), 2u);
    budget.release(largest);
    budget.release(largest);
    EXPECT_EQ(budget.active(), 0u);
    EXPECT_EQ(budget.admit(134'742'017).error(), "director_asset_preview_budget_invalid");
}

TEST(PreviewBudget, PicturesPastThePixelLimitGetNoPreview) {
    // Only the header is read before the pixel check, so a stated size is enough.
    std::string png = test::png_bytes(1, 1);
    auto set_size = [&](std::uint32_t w, std::uint32_t h) {
        for (int i = 0; i < 4; ++i) {
            png[16 + i] = static_cast<char>((w >> (24 - 8 * i)) & 0xff);
            png[20 + i] = static_cast<char>((h >> (24 - 8 * i)) & 0xff);
        }
    };
    set_size(4097, 2048);
    EXPECT_EQ(answer_of(make_image_preview(png, ImagePreviewBudget::shared())), "null");
    EXPECT_EQ(read_image_dimensions(png)->width, 4097u);
    // The decoder must see the size the header stated; a header that lies is no picture.
    set_size(4096, 2048);
    EXPECT_EQ(answer_of(make_image_preview(png, ImagePreviewBudget::shared())), "null");
    EXPECT_EQ(ImagePreviewBudget::shared().active(), 0u);
}

}  // namespace
}  // namespace zembrook::attachments
