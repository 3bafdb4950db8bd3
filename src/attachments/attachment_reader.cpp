#include "attachments/attachment_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "attachments/attachment_kinds.hpp"
#include "base/utf8.hpp"

namespace zembrook::attachments {
namespace {

std::uint64_t limit_of(AttachmentKind kind) {
    return kind == AttachmentKind::image ? kMaxPictureBytes : kMaxTextBytes;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Reads to the end, but never more than `limit` + 1 bytes: a file that grew
// past its limit after its size was read is seen without holding it all.
Result<std::string> read_bounded(int fd, std::uint64_t expected, std::uint64_t limit) {
    std::string content;
    content.resize(static_cast<std::size_t>(expected));
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > limit) break;
            content.resize(std::min<std::uint64_t>(limit + 1, content.size() + 65'536));
        }
        ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(attachment_error("unreadable"));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    content.resize(filled);
    return content;
}

std::string lower_extension(const std::filesystem::path& path) {
    return ascii_lower(path.extension().string().substr(1));
}

}  // namespace

std::string attachment_error(std::string_view code) { return std::string(kErrorPrefix) + std::string(code); }

Result<OpenedAttachment> open_attachment_file(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return fail(attachment_error("not_a_file"));
    // O_NONBLOCK: a named pipe or a device answers at once instead of waiting
    // for a writer; the kind check below refuses it either way.
    UniqueFd fd(::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fail(attachment_error("not_a_file"));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return fail(attachment_error("not_a_file"));
    return OpenedAttachment{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

Result<OpenedAttachment> open_image_attachment(const std::filesystem::path& path) {
    if (attachment_kind_of_path(path) != AttachmentKind::image) return fail(attachment_error("unsupported_type"));
    auto opened = TRY(open_attachment_file(path));
    if (opened.size > kMaxPictureBytes) return fail(attachment_error("too_large"));
    return opened;
}

Result<std::vector<AttachmentFile>> read_attachment_files(const std::vector<std::filesystem::path>& paths) {
    if (paths.size() > kMaxFilesPerCall) return fail(attachment_error("too_many"));
    std::vector<AttachmentFile> files;
    std::uint64_t total = 0, held = 0;
    for (const auto& path : paths) {
        auto kind = attachment_kind_of_path(path);
        if (!kind) return fail(attachment_error("unsupported_type"));
        auto opened = TRY(open_attachment_file(path));
        const std::uint64_t limit = limit_of(*kind);
        if (opened.size > limit) return fail(attachment_error("too_large"));
        total = saturating_add(total, opened.size);
        if (total > kMaxBytesPerCall) return fail(attachment_error("total_too_large"));
        auto content = TRY(read_bounded(opened.fd.get(), opened.size, limit));
        if (content.size() > limit) return fail(attachment_error("too_large"));
        // A file that grew within its own limit still counts against the call's.
        held += content.size();
        if (held > kMaxBytesPerCall) return fail(attachment_error("total_too_large"));
        if (*kind == AttachmentKind::text) {
            if (!is_valid_utf8(content) || content.find('\0') != std::string::npos)
                return fail(attachment_error("not_utf8"));
        } else {
            auto sniffed = sniff_image_type(content);
            if (!sniffed || *sniffed != image_type_of_extension(lower_extension(path)))
                return fail(attachment_error("type_mismatch"));
        }
        files.push_back({attachment_display_name(path.filename().native()), std::move(content), *kind});
    }
    return files;
}

Result<std::vector<DirectorAttachment>> inspect_attachment_files(const std::vector<std::filesystem::path>& paths) {
    auto files = TRY(read_attachment_files(paths));
    std::vector<DirectorAttachment> staged;
    staged.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        staged.push_back({paths[i], std::move(files[i].display_name), files[i].kind, files[i].content.size()});
    return staged;
}

Result<std::vector<DirectorAttachment>> inspect_attachments_checking_images(
    const std::vector<std::filesystem::path>& paths, bool images_allowed) {
    if (!images_allowed)
        for (const auto& path : paths)
            if (attachment_kind_of_path(path) == AttachmentKind::image)
                return fail(attachment_error("images_not_supported"));
    return inspect_attachment_files(paths);
}

std::string attachment_display_name(std::string_view file_name) {
    std::string name;
    for (char c : file_name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.';
        if (kept) name.push_back(c);
        else if (name.empty() || name.back() != '_') name.push_back('_');
    }
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > kMaxDisplayNameBytes) {
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0 && name.size() - dot <= kMaxDisplayNameBytes - 1) {
            const std::size_t suffix = name.size() - dot;
            name = name.substr(0, kMaxDisplayNameBytes - suffix) + name.substr(dot);
        } else {
            name.resize(kMaxDisplayNameBytes);
        }
    }
    if (name.empty()) name = "attachment";
    return name;
}

}  // namespace zembrook::attachments
