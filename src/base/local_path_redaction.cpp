#include "base/local_path_redaction.hpp"

#include "base/path_scan.hpp"

namespace zembrook {
namespace {

constexpr PathPolicy kLocalPaths{
    .marker = "[path]",
    .unc = true,
    .openers = "\"'(<[{",
    .drive_ends_at_reserved = true,
    .keep_os_error = true,
    .keep_godot_paths = true,
    .keep_web_addresses = true,
};

}  // namespace

std::string redact_local_paths_in_line(std::string_view line) { return redact_paths(line, kLocalPaths); }

std::string redact_local_paths(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t newline = text.find('\n', start);
        std::string_view line = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.append(redact_local_paths_in_line(line));
        if (newline == std::string_view::npos) return out;
        out.push_back('\n');
        start = newline + 1;
    }
}

}  // namespace zembrook
