#include "attachments/stored_media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "attachments/attachment_kinds.hpp"
#include "attachments/image_preview.hpp"
#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::attachments {
namespace {

using namespace std::string_view_literals;

struct OpenFile {
    UniqueFd fd;
    struct stat st {};
};

// errno on failure; ENOENT is the caller's "missing".
std::expected<OpenFile, int> open_checked(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::unexpected(errno);
    OpenFile file{std::move(fd)};
    if (::fstat(file.fd.get(), &file.st) != 0) return std::unexpected(errno);
    return file;
}

// The whole file from its start, never more than `limit` + 1 bytes; errno on failure.
std::expected<std::string, int> read_all(int fd, std::uint64_t size, std::uint64_t limit) {
    std::string bytes(static_cast<std::size_t>(std::min(size, limit + 1)), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min<std::uint64_t>(limit + 1, bytes.size() + 65'536));
        }
        ssize_t n = ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," + base64_encode(bytes);
}

bool has_dot_dot(std::string_view path) {
    std::size_t at = 0;
    while (at <= path.size()) {
        auto end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(at, end - at) == ".."sv) return true;
        at = end + 1;
    }
    return false;
}

struct SoundFormat {
    std::string_view extension, mime;
};
constexpr SoundFormat kSoundFormats[] = {{"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"wav", "audio/wav"}};

bool sound_content_matches(std::string_view extension, std::string_view b) {
    if (extension == "mp3")
        return b.substr(0, 3) == "ID3"sv ||
               (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xff && static_cast<unsigned char>(b[1]) >= 0xe0);
    if (extension == "ogg") return b.substr(0, 4) == "OggS"sv;
    return b.size() >= 12 && b.substr(0, 4) == "RIFF"sv && b.substr(8, 4) == "WAVE"sv;
}

}  // namespace

std::optional<std::filesystem::path> locate_message_image(const std::filesystem::path& data_folder,
                                                          std::string_view sha256) {
    if (!is_lower_hex(sha256, 64)) return std::nullopt;
    return data_folder / kMessageImagesFolder / std::string(sha256);
}

Result<std::optional<std::string>> message_image_body(const std::filesystem::path& data_folder,
                                                      std::string_view sha256, bool full) {
    using Answer = std::optional<std::string>;
    auto path = locate_message_image(data_folder, sha256);
    if (!path) return fail("message_image_hash_invalid");
    auto file = open_checked(*path);
    if (!file) {
        if (file.error() == ENOENT) return Answer{};
        return fail("message_image_read_failed:" + os_error_text(file.error()));
    }
    if (!S_ISREG(file->st.st_mode)) return fail("message_image_read_failed:" + os_error_text(EINVAL));
    const auto size = static_cast<std::uint64_t>(file->st.st_size);
    if (size > kMaxMessageImageBytes) return Answer{};
    auto bytes = read_all(file->fd.get(), size, kMaxMessageImageBytes);
    if (!bytes) return fail("message_image_read_failed:" + os_error_text(bytes.error()));
    // Grown past the limit since it was examined: as if it were that large.
    if (bytes->size() > kMaxMessageImageBytes) return Answer{};
    if (!full) {
        auto preview = TRY(make_image_preview(*bytes, ImagePreviewBudget::shared()));
        if (preview) return preview;
        if (bytes->size() > kMaxRawFallbackBytes) return Answer{};
    }
    auto type = sniff_image_type(*bytes);
    if (!type) return Answer{};
    return Answer(data_url(image_mime_of_type(*type), *bytes));
}

Result<std::optional<std::string>> read_chat_picture_file(const std::filesystem::path& folder,
                                                          std::string_view sha256) {
    using Answer = std::optional<std::string>;
    if (!is_lower_hex(sha256, 64)) return fail("chat_picture_name_invalid");
    for (std::string_view extension : {"png"sv, "jpeg"sv}) {
        const bool png = extension == "png";
        auto file = open_checked(folder / (std::string(sha256) + (png ? ".png" : ".jpg")));
        if (!file) {
            if (file.error() == ENOENT) continue;
            return fail("chat_picture_read:" + os_error_text(file.error()));
        }
        if (!S_ISREG(file->st.st_mode)) return fail("chat_picture_read:" + os_error_text(EINVAL));
        const auto size = static_cast<std::uint64_t>(file->st.st_size);
        if (size > kMaxChatPictureBytes) return fail("chat_picture_invalid");
        auto bytes = read_all(file->fd.get(), size, kMaxChatPictureBytes);
        if (!bytes) return fail("chat_picture_read:" + os_error_text(bytes.error()));
        auto dims = read_image_dimensions(*bytes);
        if (bytes->size() > kMaxChatPictureBytes || !dims || dims->type != extension)
            return fail("chat_picture_invalid");
        return Answer(data_url(png ? "image/png" : "image/jpeg", *bytes));
    }
    return Answer{};
}

Result<std::optional<std::string>> read_chat_sound_file(const std::filesystem::path& path) {
    using Answer = std::optional<std::string>;
    const std::string& text = path.native();
    const std::string shown = utf8_lossy(text);
    if (text.empty() || text.front() != '/' || has_dot_dot(text) || text.find('\0') != std::string::npos)
        return fail("chat_sound_path_invalid: " + shown);
    const std::string extension = path.has_extension() ? ascii_lower(path.extension().string().substr(1)) : "";
    const SoundFormat* format = nullptr;
    for (const auto& f : kSoundFormats)
        if (f.extension == extension) format = &f;
    if (!format) return fail("chat_sound_format_invalid: " + shown);
    auto file = open_checked(path);
    if (!file) {
        if (file.error() == ENOENT) return Answer{};
        // O_NOFOLLOW answers ELOOP for a final link: not a file of its own.
        if (file.error() == ELOOP) return fail("chat_sound_not_a_file: " + shown);
        return fail("chat_sound_unreadable: " + shown + ": " + os_error_text(file.error()));
    }
    if (!S_ISREG(file->st.st_mode)) return fail("chat_sound_not_a_file: " + shown);
    const auto size = static_cast<std::uint64_t>(file->st.st_size);
    if (size > kMaxChatSoundBytes) return fail("chat_sound_too_large: " + shown);
    auto bytes = read_all(file->fd.get(), size, kMaxChatSoundBytes);
    if (!bytes) return fail("chat_sound_unreadable: " + shown + ": " + os_error_text(bytes.error()));
    if (bytes->size() > kMaxChatSoundBytes) return fail("chat_sound_too_large: " + shown);
    if (!sound_content_matches(format->extension, *bytes)) return fail("chat_sound_format_invalid: " + shown);
    return Answer(data_url(format->mime, *bytes));
}

}  // namespace zembrook::attachments
