// The parts of the engine probe that read and decide, without running
// anything: help flags, the probe script's output, the tier, module topics,
// the probe list, the Godot 3 record and the capability questions.

#include <algorithm>

#include "base/app_version.hpp"
#include "base/utf8.hpp"
#include "engines/engine_probe.hpp"
#include "engines/game_side/game_side_texts.hpp"

namespace zembrook::engines {
namespace {

struct Capability {
    std::string_view name;
    bool script;
    std::string_view target;
};

// The eleven capabilities every probe tests, in table order.
constexpr Capability kCapabilities[] = {
    {"editor_plugin", true, "res://addons/zembrook_editor/plugin.gd"},
    {"chat_dock", true, "res://addons/zembrook_editor/chat_dock.gd"},
    {"editor_agent", true, "res://addons/zembrook_editor/agent/agent.gd"},
    {"play_shell", true, "res://stage_generated/zembrook_play_shell.gd"},
    {"game_agent", true, "res://stage_generated/zembrook_play_agent.gd"},
    {"video_autopilot", true, "res://zembrook_devlog_autopilot.gd"},
    {"settings_applier", true, "res://zembrook_apply_project_settings.gd"},
    {"world_runtime", false, "ZembrookRuntime"},
    {"builder_native", false, "ZembrookPlayView"},
    {"rooms", false, "ZembrookRoomsNative"},
    {"webview", false, "WebView"},
};

// Lines that only follow from another failure and say nothing themselves.
constexpr std::string_view kCascadeLines[] = {"Could not resolve", "Could not parse script", "Cannot infer the type",
                                              "Failed to compile depended scripts"};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool loads(const ProbeComponents& components, std::string_view name) {
    auto it = components.find(std::string(name));
    return it != components.end() && it->second.loads;
}

bool loads(const EngineProbe& probe, std::string_view name) { return loads(probe.components, name); }

// An escape character, "[" and everything up to and including the next
// ASCII letter.
std::string without_terminal_escapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() && !is_ascii_letter(static_cast<unsigned char>(text[end]))) ++end;
            i = end;  // the letter itself goes too
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string failure_line(const std::vector<std::string>& pending, bool script) {
    for (const auto& entry : pending) {
        bool cascade = std::any_of(std::begin(kCascadeLines), std::end(kCascadeLines),
                                   [&](std::string_view words) { return entry.find(words) != std::string::npos; });
        if (!cascade) return entry;
    }
    if (!pending.empty()) return pending.front();
    return script ? "Godot could not load this script." : "This Godot does not register the class.";
}

}  // namespace

std::map<std::string, bool> read_probe_help_flags(std::string_view help) {
    const std::string clean = without_terminal_escapes(help);
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < clean.size()) {
        std::size_t before = pos;
        char32_t c = next_char(clean, pos);
        if (is_unicode_whitespace(c)) {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
        } else {
            word.append(clean, before, pos - before);
        }
    }
    if (!word.empty()) words.push_back(word);
    std::map<std::string, bool> flags;
    for (std::string_view flag : kProbeHelpFlags)
        flags[std::string(flag)] = std::find(words.begin(), words.end(), flag) != words.end();
    return flags;
}

ProbeOutput read_probe_output(std::string_view output) {
    ProbeOutput out;
    std::vector<std::string> pending;
    std::optional<std::string> current;
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view raw = output.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = trim_whitespace(raw);
        start = end + 1;

        if (line == "ZEMBROOK_PROBE_DONE") out.done = true;
        if (starts_with(line, "ZEMBROOK_PROBE_BEGIN ")) {
            pending.clear();
            current.reset();
        } else if (starts_with(line, "SCRIPT ERROR: ")) {
            current = std::string(line.substr(14));
            pending.push_back(*current);
        } else if (starts_with(line, "at: ") && current) {
            if (auto at = line.find("(res://"); at != std::string_view::npos && !pending.empty())
                pending.back() = *current + " " + std::string(line.substr(at));
            current.reset();
        } else if (starts_with(line, "ZEMBROOK_PROBE_END ") || starts_with(line, "ZEMBROOK_PROBE_CLASS ")) {
            const bool script = starts_with(line, "ZEMBROOK_PROBE_END ");
            std::string_view rest = line.substr(script ? 19 : 21);
            auto space = rest.rfind(' ');
            if (space == std::string_view::npos) continue;
            std::string name(rest.substr(0, space));
            ProbeResult result;
            if (rest.substr(space + 1) == "loads") {
                result.loads = true;
            } else {
                result.line = failure_line(pending, script);
            }
            out.components.insert_or_assign(std::move(name), std::move(result));
            pending.clear();
        }
        if (end == output.size()) break;
    }
    return out;
}

std::string decide_probe_tier(bool done, const ProbeComponents& components, const std::map<std::string, bool>& flags) {
    if (!done) return "files";
    if (std::all_of(std::begin(kCapabilities), std::end(kCapabilities),
                    [&](const Capability& c) { return loads(components, c.name); }))
        return "everything";
    for (std::string_view piece : {"editor_plugin", "editor_agent", "game_agent"})
        if (!loads(components, piece)) return "run";
    auto wid = flags.find("--wid");
    return wid != flags.end() && wid->second ? "live" : "run";
}

std::optional<std::string> module_topic(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!starts_with(line, "const TOPIC")) continue;
        // The first quoted text that is not empty.
        std::size_t open = line.find('"');
        while (open != std::string_view::npos) {
            std::size_t close = line.find('"', open + 1);
            if (close == std::string_view::npos) break;
            if (close > open + 1) return std::string(line.substr(open + 1, close - open - 1));
            open = line.find('"', close + 1);
        }
    }
    return std::nullopt;
}

std::vector<ProbeListEntry> build_probe_list(const std::vector<ProbeListEntry>& editor_modules,
                                             const std::vector<ProbeListEntry>& play_modules) {
    std::vector<ProbeListEntry> list;
    for (const auto& c : kCapabilities) list.push_back({c.script, std::string(c.name), std::string(c.target)});
    for (std::string_view idiom : probe_idiom_names())
        list.push_back({true, "idiom." + std::string(idiom), "res://zembrook_idioms/" + std::string(idiom) + ".gd"});
    list.insert(list.end(), editor_modules.begin(), editor_modules.end());
    list.insert(list.end(), play_modules.begin(), play_modules.end());
    return list;
}

std::string probe_list_text(const std::vector<ProbeListEntry>& entries) {
    std::string text;
    for (const auto& e : entries) {
        if (!text.empty()) text += '\n';
        text += (e.script ? "script|" : "class|") + e.capability + "|" + e.target;
    }
    return text;
}

EngineProbe godot3_engine_probe(std::string_view version) {
    EngineProbe probe{std::string(kEngineProbeSchema), std::string(version), std::string(kAppVersion), {}, {}, "run"};
    for (std::string_view flag : kProbeHelpFlags) probe.flags[std::string(flag)] = false;
    for (const auto& c : kCapabilities)
        probe.components[std::string(c.name)] = {false, "Godot 3 runs none of Zembrook's Godot 4 scripts."};
    return probe;
}

bool has_native_play_capabilities(const EngineProbe& probe) {
    return loads(probe, "play_shell") && loads(probe, "game_agent") && loads(probe, "world_runtime") &&
           loads(probe, "builder_native");
}

bool has_editor_chat_capabilities(const EngineProbe& probe) {
    return probe_has_editor_agent(probe) && loads(probe, "chat_dock") && loads(probe, "webview");
}

bool probe_has_editor_agent(const EngineProbe& probe) {
    return loads(probe, "editor_plugin") && loads(probe, "editor_agent");
}

std::vector<std::string> list_unloadable_agent_modules(const EngineProbe& probe) {
    const bool editor_host = probe_has_editor_agent(probe);
    const bool game_host = has_native_play_capabilities(probe);
    std::vector<std::string> out;
    for (const auto& [name, result] : probe.components) {
        if (result.loads) continue;
        if (editor_host && name.size() > 13 && starts_with(name, "editor_agent.")) out.push_back(name);
        if (game_host && name.size() > 11 && starts_with(name, "game_agent.")) out.push_back(name);
    }
    return out;
}

bool engine_probe_supports(const Result<EngineProbe>* probe, std::string_view flag) {
    if (probe == nullptr || !*probe) return true;
    auto it = (*probe)->flags.find(std::string(flag));
    return it == (*probe)->flags.end() || it->second;
}

}  // namespace zembrook::engines
