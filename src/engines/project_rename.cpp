#include "engines/project_rename.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "engines/folder_checks.hpp"
#include "engines/project_backup.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {
namespace {

// Godot's quoted string: backslash and double quote escaped, control
// characters as escapes, so a name never breaks the line it sits on.
std::string godot_quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}


bool is_name_line(std::string_view line) {
    line = trim_whitespace(line);
    if (!line.starts_with("config/name")) return false;
    line.remove_prefix(std::string_view("config/name").size());
    line = trim_whitespace(line);
    return line.starts_with('=');
}

}  // namespace

std::string set_project_config_name(std::string_view text, std::string_view name) {
    const std::string_view ending = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::vector<std::string> lines = split_project_godot_lines(text);
    const std::string setting = "config/name=" + godot_quoted(name);
    std::string section;
    std::size_t header = lines.size();
    bool written = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto trimmed = trim_whitespace(lines[i]);
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            section = std::string(trimmed.substr(1, trimmed.size() - 2));
            if (section == "application") header = i;
            continue;
        }
        if (section == "application" && is_name_line(lines[i])) {
            if (written) {
                lines[i].clear();
                continue;
            }
            lines[i] = setting;
            written = true;
        }
    }
    if (!written) {
        if (header < lines.size()) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header) + 1, setting);
        } else {
            if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
            lines.emplace_back("[application]");
            lines.emplace_back();
            lines.push_back(setting);
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += ending;
    }
    return out;
}

Result<std::string> rename_project_config_name_body(std::string_view folder_path, std::string_view name) {
    auto trimmed = std::string(trim_whitespace(name));
    if (trimmed.empty()) return fail("project_name_empty");
    auto write = [&]() -> Status {
        auto folder = TRY(read_selected_folder_identity(folder_path));
        auto root = TRY(open_project_root(folder.path, UnixFileIdentity{folder.device, folder.inode}));
        auto before = TRY(read_rooted_file_identity(root, "project.godot"));
        auto bytes = TRY(read_rooted_file(root, "project.godot", kProjectGodotMaxBytes));
        if (!is_valid_utf8(bytes)) return fail("project_engine_project_godot_not_utf8");
        auto expected = UnixFileIdentity{before.device, before.inode};
        return write_rooted_file_atomic(root, "project.godot", set_project_config_name(bytes, trimmed),
                                        AtomicWriteMode::replace_expected(expected));
    }();
    if (!write) return fail(mark_project_folder_missing(folder_path, write.error()));
    return trimmed;
}

}  // namespace zembrook::engines
