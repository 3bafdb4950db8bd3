#include "chats/attachment_kinds.hpp"

#include <string>
#include <string_view>

namespace zembrook::chats {
namespace {

constexpr std::string_view kImages[] = {"png", "jpg", "jpeg", "gif", "webp"};
constexpr std::string_view kTexts[] = {"txt",  "md",  "markdown", "json", "jsonc", "log", "csv", "tsv",  "yaml",
                                       "yml",  "toml", "ini",     "cfg",  "env",   "gd",  "gdshader", "tres", "tscn",
                                       "cs",   "cpp", "cc",       "h",    "hpp",   "rs",  "ts",  "tsx",  "js",
                                       "jsx",  "py",  "sh",       "sql",  "html",  "css", "xml", "svg"};

}  // namespace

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

}  // namespace zembrook::chats
