#include "compat/renderer.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "base/utf8.hpp"

namespace zembrook::compat {
namespace {

constexpr std::string_view kRendererCategory = "renderer";

struct RendererRow {
    std::string_view method;
    std::string_view tag;
    std::string_view display;
};
// The order decides which tag a features list is found to name first.
constexpr std::array<RendererRow, 3> kRenderers = {{
    {"forward_plus", "Forward Plus", "Forward+"},
    {"mobile", "Mobile", "Mobile"},
    {"gl_compatibility", "GL Compatibility", "Compatibility"},
}};

const RendererRow* renderer_row(std::string_view method) {
    for (const auto& row : kRenderers) {
        if (row.method == method) return &row;
    }
    return nullptr;
}

std::string quoted_text(std::string_view text) { return fmt::format("\"{}\"", text); }

std::optional<std::string> effective_method(const GodotConfig& config) {
    if (auto method = project_rendering_method(config)) return method;
    return engine_default_renderer();
}

std::string raw_features(const GodotConfig& config) {
    const GodotConfigSection* application = config.section("application");
    if (application == nullptr) return {};
    auto it = application->find("config/features");
    return it == application->end() ? std::string() : it->second;
}

bool has_control_char(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = next_char(text, at);
        if (c < 32 || (c >= 127 && c <= 159)) return true;
    }
    return false;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

Result<std::string> new_project_settings_text(std::string_view name, NewProjectStretch stretch,
                                              std::string_view series) {
    if (name.empty() || !is_valid_utf8(name) || has_control_char(name)) {
        return std::unexpected(std::string("stage_unbuilt_project_name_invalid"));
    }
    std::string text =
        "; Engine configuration file.\n"
        "; It's best edited using the editor UI and not directly,\n"
        "; since the parameters that go here are not all obvious.\n"
        ";\n"
        "; Format:\n"
        ";   [section] ; section goes between []\n"
        ";   param=value ; assign values to parameters\n"
        "\n"
        "config_version=5\n"
        "\n"
        "[application]\n"
        "\n";
    text += fmt::format("config/name={}\n", codec::Json(name).dump());
    text += "run/main_scene=\"res://scenes/main.tscn\"\n";
    text += fmt::format("config/features=PackedStringArray(\"{}\", \"Forward Plus\")\n\n", series);
    if (stretch == NewProjectStretch::canvas_items) text += "[display]\n\nwindow/stretch/mode=\"canvas_items\"\n\n";
    text += "[physics]\n\n3d/physics_engine=\"Jolt Physics\"\n\n";
    text += "[rendering]\n\nrendering_device/driver.windows=\"d3d12\"\nrenderer/rendering_method.mobile=\"forward_plus\"\n";
    return text;
}

std::optional<std::string> engine_default_renderer() {
    // The probe text never changes while the program runs: work it out once.
    static const std::optional<std::string> fallback = []() -> std::optional<std::string> {
        auto text = new_project_settings_text("renderer probe", NewProjectStretch::engine_default, "4.7");
        if (!text) return std::nullopt;
        GodotConfig config = parse_godot_config_text(*text);
        const GodotConfigSection* rendering = config.section("rendering");
        if (rendering != nullptr && rendering->contains("renderer/rendering_method")) return std::nullopt;
        return std::string("forward_plus");
    }();
    return fallback;
}

CompatibilityFinding undeclared_renderer_finding(std::string_view suffix) {
    return advisory_finding("renderer.undeclared", kRendererCategory, "Engine default renderer",
                            fmt::format("project.godot sets no rendering method, so Godot runs its own default "
                                        "renderer, which this build has no record of; the first lines Godot prints "
                                        "when the game starts name it.{}",
                                        suffix));
}

void check_renderer(const GodotConfig& config, Findings& findings) {
    const GodotConfigSection* rendering = config.section("rendering");
    auto it = rendering == nullptr ? GodotConfigSection::const_iterator() : rendering->find("renderer/rendering_method");
    if (rendering == nullptr || it == rendering->end()) {
        if (auto fallback = engine_default_renderer()) {
            findings.push_back(supported_finding(
                "renderer.engine_default", kRendererCategory, "Engine default renderer",
                fmt::format("project.godot names no rendering method, so the engine runs its default, {}, which is "
                            "how Godot saves every {} project.",
                            *fallback, *fallback)));
        } else {
            findings.push_back(undeclared_renderer_finding(""));
        }
        return;
    }
    std::string_view value = trim_whitespace(it->second);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value == "mobile") {
        findings.push_back(supported_finding("renderer", kRendererCategory, "Mobile renderer",
                                             "Uses the mobile renderer, one of the stock renderers of the pinned "
                                             "runtime."));
    } else if (value == "forward_plus") {
        findings.push_back(supported_finding(
            "renderer", kRendererCategory, "World renderer",
            fmt::format("Uses the {} renderer, which is the one this app writes and the world systems run on.", value)));
    } else if (value == "gl_compatibility") {
        findings.push_back(supported_finding("renderer", kRendererCategory, "Compatibility renderer",
                                             "Uses the gl_compatibility renderer certified for the local native "
                                             "surface."));
    } else {
        findings.push_back(inspect_only_finding(
            "renderer", kRendererCategory, "Unknown renderer",
            fmt::format("rendering/renderer/rendering_method is '{}', which this Godot does not have.", value)));
    }
}

void check_app_authored_renderer(const GodotConfig& config, Findings& findings) {
    const std::optional<std::string> method = project_rendering_method(config);
    if (!method) {
        if (engine_default_renderer() == "forward_plus") {
            findings.push_back(supported_finding(
                "renderer.app_authored_default", kRendererCategory, "World renderer",
                "project.godot names no rendering method, which is how the engine leaves a forward_plus project "
                "after it saves one; the app wrote this project on forward_plus and it still runs it."));
        } else {
            findings.push_back(
                undeclared_renderer_finding(" Zembrook's world in this game is built against the Forward+ renderer."));
        }
        return;
    }
    if (*method == "forward_plus") {
        findings.push_back(supported_finding("renderer.app_authored", kRendererCategory, "World renderer",
                                             "This project was written by the app on the forward_plus renderer, "
                                             "which is the one its world systems are built against."));
        return;
    }
    if (*method == "mobile" || *method == "gl_compatibility") {
        findings.push_back(advisory_finding(
            "renderer.app_authored_mismatch.method_moved", kRendererCategory, "Renderer moved",
            fmt::format("Zembrook's world in this game is built against the {} renderer, and the project runs {} "
                        "(renderer/rendering_method=\"{}\"), so the game plays on it and the world can look "
                        "different. {}",
                        "Forward+", renderer_row(*method)->display, *method,
                        "Ask Zembrook to switch the project to Forward+ if the world looks wrong: the switch changes "
                        "how every scene renders, and web export stops working.")));
        return;
    }
    check_renderer(config, findings);
}

bool runs_forward_plus(const GodotConfig& config) { return effective_method(config) == "forward_plus"; }

void check_renderer_feature_tag(const GodotConfig& config, Findings& findings) {
    const std::string features = raw_features(config);
    const RendererRow* tagged = nullptr;
    for (const auto& row : kRenderers) {
        if (features.find(quoted_text(row.tag)) != std::string::npos) {
            tagged = &row;
            break;
        }
    }
    if (tagged == nullptr) return;
    const std::optional<std::string> method = effective_method(config);
    if (!method || *method == tagged->method) return;
    const RendererRow* running = renderer_row(*method);
    if (running == nullptr) return;
    std::string first = project_rendering_method(config)
                            ? fmt::format("project.godot sets renderer/rendering_method=\"{}\", so Godot runs {}",
                                          *method, running->display)
                            : fmt::format("project.godot sets no rendering method, so Godot runs its default, {}",
                                          running->display);
    findings.push_back(advisory_finding(
        "renderer.feature_tag_differs", kRendererCategory, "Feature tag names another renderer",
        fmt::format("{}. The \"{}\" tag in config/features does not choose the renderer. To run {} instead, set "
                    "rendering/renderer/rendering_method to \"{}\" with zembrook_set_project_settings, which updates "
                    "the tag too; the switch changes how every scene renders.",
                    first, tagged->tag, tagged->display, tagged->method)));
}

std::optional<std::string> align_renderer_feature_tag(std::string_view project_godot) {
    const std::optional<std::string> method = effective_method(parse_godot_config_text(project_godot));
    const RendererRow* wanted = method ? renderer_row(*method) : nullptr;
    if (wanted == nullptr) return std::nullopt;
    const std::string wanted_tag = quoted_text(wanted->tag);

    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < project_godot.size()) {
        std::size_t newline = project_godot.find('\n', at);
        std::string_view line = project_godot.substr(at, newline == std::string_view::npos ? std::string_view::npos
                                                                                          : newline - at);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        at = newline == std::string_view::npos ? project_godot.size() : newline + 1;
    }
    bool changed = false;
    for (auto& line : lines) {
        if (!line.starts_with("config/features=") || line.find(wanted_tag) != std::string::npos) continue;
        for (const auto& row : kRenderers) {
            if (&row == wanted) continue;
            const std::string other = quoted_text(row.tag);
            if (line.find(other) == std::string::npos) continue;
            replace_all(line, other, wanted_tag);
            changed = true;
            break;
        }
    }
    if (!changed) return std::nullopt;
    const std::string_view ending = project_godot.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += ending;
    }
    return out;
}

}  // namespace zembrook::compat
