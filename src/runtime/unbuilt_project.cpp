#include "runtime/unbuilt_project.hpp"

#include "base/utf8.hpp"

namespace zembrook::runtime {
namespace {

void erase_if_equals(ProjectGodotSettings& settings, std::string_view section, std::string_view key,
                     std::string_view value, bool* removed = nullptr) {
    auto it = settings.find({std::string(section), std::string(key)});
    if (it == settings.end() || it->second != value) return;
    settings.erase(it);
    if (removed) *removed = true;
}

// A new project holds forward_plus in both renderer keys. The page may set
// another of Godot's renderers, always in both keys at once, and the stage
// takes its own method line back out, leaving the override: those pairs are
// the program's, any other is the creator's.
void erase_app_renderer_pair(ProjectGodotSettings& settings) {
    auto method = settings.find({"rendering", "renderer/rendering_method"});
    auto mobile = settings.find({"rendering", "renderer/rendering_method.mobile"});
    if (mobile == settings.end()) return;
    bool ours = false;
    if (method == settings.end()) {
        ours = mobile->second == "\"forward_plus\"";
    } else if (method->second == mobile->second) {
        for (std::string_view renderer : {"forward_plus", "mobile", "gl_compatibility"})
            ours = ours || method->second == quote_godot_setting(renderer);
    }
    if (!ours) return;
    if (method != settings.end()) settings.erase(method);
    settings.erase(mobile);
}

}  // namespace

bool is_plain_project_name(std::string_view name) {
    if (name.empty()) return false;
    std::size_t at = 0;
    while (at < name.size()) {
        char32_t c = next_char(name, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return true;
}

std::string quote_godot_setting(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Result<std::string> make_unbuilt_project_godot(std::string_view name, WorldKind world, std::string_view series) {
    if (!is_valid_utf8(name) || !is_plain_project_name(name)) return fail("stage_unbuilt_project_name_invalid");
    std::string text = "; Created with Zembrook.\nconfig_version=5\n\n[application]\n";
    text += "config/name=" + quote_godot_setting(name) + "\n";
    text += "run/main_scene=\"res://scenes/main.tscn\"\n";
    text += "config/features=PackedStringArray(\"" + std::string(series) + "\", \"Forward Plus\")\n\n";
    if (world == WorldKind::two_d) text += "[display]\nwindow/stretch/mode=\"canvas_items\"\n\n";
    text += "[physics]\n3d/physics_engine=\"Jolt Physics\"\n\n";
    text += "[rendering]\nrenderer/rendering_method=\"forward_plus\"\n"
            "renderer/rendering_method.mobile=\"forward_plus\"\nrendering_device/driver.windows=\"d3d12\"\n";
    return text;
}

std::optional<ProjectGodotSettings> parse_project_godot_settings(std::string_view text) {
    ProjectGodotSettings settings;
    std::string section;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
        std::string_view line =
            text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        at = newline == std::string_view::npos ? text.size() : newline + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_whitespace(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        std::string key(trim_whitespace(line.substr(0, equals)));
        if (key.empty()) return std::nullopt;
        bool inserted =
            settings.emplace(std::make_pair(section, std::move(key)), std::string(trim_whitespace(line.substr(equals + 1))))
                .second;
        if (!inserted) return std::nullopt;
    }
    return settings;
}

ProjectGodotSettings strip_app_project_settings(ProjectGodotSettings settings, std::string_view assembly_name) {
    erase_app_renderer_pair(settings);
    erase_if_equals(settings, "application", "config/icon", "\"res://stage_generated/zembrook_icon.png\"");
    bool splash = false;
    erase_if_equals(settings, "application", "boot_splash/image", "\"res://stage_generated/zembrook_splash.png\"",
                    &splash);
    if (splash) {
        erase_if_equals(settings, "application", "boot_splash/bg_color", "Color(0, 0, 0, 1)");
        erase_if_equals(settings, "application", "boot_splash/show_image", "true");
        erase_if_equals(settings, "application", "boot_splash/stretch_mode", "0");
    }
    erase_if_equals(settings, "physics", "3d/physics_engine", "\"Jolt Physics\"");
    erase_if_equals(settings, "filesystem", "import/blender/enabled", "false");
    for (const auto& row : kOwnedAutoloads) {
        erase_if_equals(settings, "autoload", row.name, quote_godot_setting("*res://" + std::string(row.target)));
    }
    erase_if_equals(settings, "dotnet", "project/assembly_name", quote_godot_setting(assembly_name));
    std::erase_if(settings, [](const auto& entry) { return entry.first.first == "zembrook"; });
    auto plugins = settings.find({"editor_plugins", "enabled"});
    if (plugins != settings.end()) {
        std::string_view value = plugins->second;
        if (value.size() >= 19 && value.starts_with("PackedStringArray(") && value.ends_with(")")) {
            std::string_view list = value.substr(18, value.size() - 19);
            bool all_ours = true;
            std::size_t from = 0;
            while (from <= list.size()) {
                std::size_t comma = list.find(',', from);
                std::string_view piece =
                    trim_whitespace(list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
                if (!piece.empty()) {
                    bool ours = false;
                    for (auto plugin : kAppAndRetiredEditorPlugins) ours = ours || piece == quote_godot_setting(plugin);
                    all_ours = all_ours && ours;
                }
                if (comma == std::string_view::npos) break;
                from = comma + 1;
            }
            if (all_ours) settings.erase(plugins);
        }
    }
    return settings;
}

Result<bool> is_untouched_unbuilt_project_godot(std::string_view bytes, std::string_view name, WorldKind world) {
    if (!is_valid_utf8(bytes)) return false;
    auto existing = parse_project_godot_settings(bytes);
    if (!existing) return false;
    ProjectGodotSettings stripped = strip_app_project_settings(std::move(*existing), name);
    for (std::string_view series : {"4.6", "4.7"}) {
        std::string text = TRY(make_unbuilt_project_godot(name, world, series));
        auto made = parse_project_godot_settings(text);
        if (!made) return fail("stage_unbuilt_project_godot_unreadable");
        if (strip_app_project_settings(std::move(*made), name) == stripped) return true;
    }
    return false;
}

}  // namespace zembrook::runtime
