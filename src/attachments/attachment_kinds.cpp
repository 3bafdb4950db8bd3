#include "attachments/attachment_kinds.hpp"

#include <string>

namespace zembrook::attachments {
namespace {

constexpr std::string_view kImages[] = {"png", "jpg", "jpeg", "gif", "webp"};
constexpr std::string_view kTexts[] = {"txt",  "md",  "markdown", "json", "jsonc", "log", "csv", "tsv",  "yaml",
                                       "yml",  "toml", "ini",     "cfg",  "env",   "gd",  "gdshader", "tres", "tscn",
                                       "cs",   "cpp", "cc",       "h",    "hpp",   "rs",  "ts",  "tsx",  "js",
                                       "jsx",  "py",  "sh",       "sql",  "html",  "css", "xml", "svg"};

bool starts_with_bytes(std::string_view bytes, std::size_t at, std::string_view expected) {
    return bytes.size() >= at + expected.size() && bytes.substr(at, expected.size()) == expected;
}

}  // namespace

std::span<const std::string_view> picture_extensions() { return kImages; }
std::span<const std::string_view> text_extensions() { return kTexts; }

std::optional<AttachmentKind> attachment_kind_of_path(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // "png" alone is a name without an extension.
    if (ext.size() < 2) return std::nullopt;
    ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto word : kImages)
        if (ext == word) return AttachmentKind::image;
    for (auto word : kTexts)
        if (ext == word) return AttachmentKind::text;
    return std::nullopt;
}

std::optional<std::string_view> sniff_image_type(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "png";
    if (starts_with_bytes(bytes, 0, "\xff\xd8\xff"sv)) return "jpeg";
    if (starts_with_bytes(bytes, 0, "GIF87a"sv) || starts_with_bytes(bytes, 0, "GIF89a"sv)) return "gif";
    if (bytes.size() >= 12 && starts_with_bytes(bytes, 0, "RIFF"sv) && starts_with_bytes(bytes, 8, "WEBP"sv))
        return "webp";
    return std::nullopt;
}

std::string_view image_mime_of_type(std::string_view type) {
    if (type == "png") return "image/png";
    if (type == "jpeg") return "image/jpeg";
    if (type == "gif") return "image/gif";
    return "image/webp";
}

std::string_view image_type_of_extension(std::string_view lower_extension) {
    if (lower_extension == "jpg" || lower_extension == "jpeg") return "jpeg";
    return lower_extension;
}

}  // namespace zembrook::attachments
