#include "export/export_line_scrub.hpp"

#include "base/path_scan.hpp"

namespace zembrook {
namespace {

// Coarse on purpose: quotes and the separators "," ";" "|" close a path at
// their next copy, brackets at their pair, anything else leaves the path
// running to the end of the line.
constexpr PathPolicy kExportPaths{
    .marker = "[redacted-path]",
    .drive_after_path_char = true,
    .openers = "\"',;|(<[{",
    .keep_godot_paths = true,
};

}  // namespace

std::size_t find_path_end_delimiter(std::string_view text, std::size_t start, std::optional<char32_t> before) {
    return find_path_end(text, start, before, false, kExportPaths);
}

std::string scrub_export_line(std::string_view line) { return redact_paths(line, kExportPaths); }

std::string join_lines_with_bars(std::string_view text) {
    std::string out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (start > 0) out.append(" | ");
        out.append(scrub_export_line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

}  // namespace zembrook
