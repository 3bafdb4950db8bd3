#include "engines/godot_error_output.hpp"

#include <charconv>

#include "base/utf8.hpp"

namespace zembrook::engines {
namespace {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_error_head(std::string_view head) {
    if (head.empty()) return false;
    for (char c : head)
        if (!(c == ' ' || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

struct Pending {
    std::string message;
    std::optional<ResLocation> location;
    std::optional<std::string> fallback_file;
    std::optional<std::uint32_t> fallback_line;
    bool at_line = false;
};

void finish(std::optional<Pending>& pending, GodotErrorOutput& out) {
    if (!pending) return;
    Pending entry = std::move(*pending);
    pending.reset();
    std::string message(trim_whitespace(entry.message));
    std::optional<ResLocation> location = entry.location ? entry.location : parse_res_location(message);
    if (location) {
        out.leftovers.push_back({{location->file, location->line, message}, true});
        return;
    }
    if (!entry.fallback_file) return;
    std::optional<std::uint32_t> line;
    if (entry.fallback_file->ends_with(".gdshader")) line = entry.fallback_line;
    out.leftovers.push_back({{*entry.fallback_file, line, message}, false});
}

}  // namespace

std::optional<ResLocation> parse_res_location(std::string_view text) {
    auto begin = text.find("res://");
    if (begin == std::string_view::npos) return std::nullopt;
    std::string_view path;
    const char before = begin > 0 ? text[begin - 1] : '\0';
    if (before == '"' || before == '\'') {
        auto end = text.find(before, begin);
        path = text.substr(begin, end == std::string_view::npos ? text.npos : end - begin);
    } else if (before == '(') {
        auto end = text.rfind(')');
        path = end != std::string_view::npos && end > begin ? text.substr(begin, end - begin) : text.substr(begin);
    } else {
        auto end = text.find_first_of(" \t\n\r\f\v,", begin);
        path = text.substr(begin, end == std::string_view::npos ? text.npos : end - begin);
    }
    if (auto cut = path.find("::"); cut != std::string_view::npos) path = path.substr(0, cut);
    while (!path.empty() && (path.back() == '.' || path.back() == ':' || path.back() == ';')) path.remove_suffix(1);
    auto colon = path.rfind(':');
    if (colon != std::string_view::npos && colon >= 6) {
        if (auto line = parse_u32(path.substr(colon + 1)))
            return ResLocation{std::string(path.substr(0, colon)), line};
    }
    return ResLocation{std::string(path), std::nullopt};
}

GodotErrorOutput parse_godot_error_output(std::string_view stderr_text) {
    GodotErrorOutput out;
    std::optional<std::string> current_file;
    std::optional<Pending> pending;
    std::size_t start = 0;
    while (start <= stderr_text.size()) {
        auto end = stderr_text.find('\n', start);
        std::string_view raw = stderr_text.substr(start, end == std::string_view::npos ? stderr_text.npos : end - start);
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        const std::string_view line = trim_whitespace(raw);
        if (line.size() >= 20 && line.starts_with("ZEMBROOK_SWEEP_FILE ")) {
            finish(pending, out);
            current_file = std::string(trim_whitespace(line.substr(20)));
        } else if (line.size() >= 22 && line.starts_with("ZEMBROOK_SWEEP_FAILED ")) {
            finish(pending, out);
            out.failed_files.emplace_back(trim_whitespace(line.substr(22)));
        } else if (line.size() >= 19 && line.starts_with("ZEMBROOK_SWEEP_DONE")) {
            finish(pending, out);
            out.done = true;
            return out;
        } else if (auto sep = line.find(": ");
                   sep != std::string_view::npos && is_error_head(line.substr(0, sep)) &&
                   (line.substr(0, sep).ends_with("ERROR") || line.substr(0, sep).ends_with("WARNING"))) {
            finish(pending, out);
            if (line.substr(0, sep).ends_with("ERROR"))
                pending = Pending{std::string(line.substr(sep + 2)), std::nullopt, current_file, std::nullopt, false};
        } else if (line.starts_with("at: ") && pending) {
            pending->at_line = true;
            if (!pending->location) {
                const std::string_view rest = line.substr(4);
                std::optional<ResLocation> found;
                if (auto at = rest.find("(res://"); at != std::string_view::npos)
                    found = parse_res_location(rest.substr(at));
                if (found) {
                    pending->location = std::move(found);
                } else if (!pending->fallback_line) {
                    auto open = rest.rfind("(:");
                    if (open != std::string_view::npos && rest.ends_with(')'))
                        pending->fallback_line = parse_u32(rest.substr(open + 2, rest.size() - open - 3));
                }
            }
        } else if (!line.empty() && pending && !pending->at_line && !line.starts_with('[') &&
                   !line.starts_with("GDScript backtrace")) {
            pending->message += ' ';
            pending->message += line;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    finish(pending, out);
    return out;
}

}  // namespace zembrook::engines
