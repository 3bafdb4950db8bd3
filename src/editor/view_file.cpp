#include "editor/view_file.hpp"

#include <vector>

#include "base/utf8.hpp"

namespace zembrook::editor {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        at = end + 1;
    }
    return lines;
}

std::string name_line(std::string_view view) { return "name=\"" + std::string(view) + "\""; }

}  // namespace

bool is_editor_view(std::string_view view) { return view == "beginner" || view == "simple" || view == "full"; }

std::filesystem::path editor_view_file_path(const std::filesystem::path& data_folder) {
    return data_folder / "editor-host" / "home" / ".config" / "godot" / "zembrook_view.cfg";
}

std::optional<std::string> read_view_cfg_name(std::string_view text) {
    for (std::string_view line : lines_of(text)) {
        line = trim_whitespace(line);
        if (!line.starts_with("name")) continue;
        line.remove_prefix(4);
        while (line.starts_with('=')) line.remove_prefix(1);
        line = trim_whitespace(line);
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        if (is_editor_view(line)) return std::string(line);
    }
    return std::nullopt;
}

std::string set_view_cfg_name(std::string_view text, std::string_view view) {
    const std::string named = name_line(view);
    std::vector<std::string> out;
    bool inside = false, written = false;
    for (std::string_view line : lines_of(text)) {
        const std::string_view trimmed = trim_whitespace(line);
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            if (inside && !written) {
                out.push_back(named);
                written = true;
            }
            inside = trimmed == "[view]";
            out.emplace_back(line);
            continue;
        }
        if (inside) {
            const auto eq = line.find('=');
            if (trim_whitespace(line.substr(0, eq)) == "name") {
                if (!written) out.push_back(named);
                written = true;
                continue;
            }
        }
        out.emplace_back(line);
    }
    if (inside && !written) {
        out.push_back(named);
        written = true;
    }
    std::string joined;
    for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\n" : "") + out[i];
    const std::string body(trim_whitespace(joined));
    if (written) return body + "\n";
    if (body.empty()) return "[view]\n\n" + named + "\n";
    return "[view]\n\n" + named + "\n\n" + body + "\n";
}

}  // namespace zembrook::editor
