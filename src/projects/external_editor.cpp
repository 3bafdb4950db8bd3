#include "projects/external_editor.hpp"

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::projects {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::optional<std::filesystem::path> find_code_editor_on_path(CodeEditorKind kind) {
    switch (kind) {
        case CodeEditorKind::code: return find_in_path("code");
        case CodeEditorKind::cursor: return find_in_path("cursor");
        case CodeEditorKind::windsurf: return find_in_path("windsurf");
        case CodeEditorKind::rider:
            if (auto found = find_in_path("rider64")) return found;
            return find_in_path("rider");
        case CodeEditorKind::zed: return find_in_path("zed");
    }
    return std::nullopt;
}

std::optional<CodeEditorKind> first_code_editor_on_path() {
    for (auto kind : {CodeEditorKind::code, CodeEditorKind::cursor, CodeEditorKind::windsurf, CodeEditorKind::rider,
                      CodeEditorKind::zed})
        if (find_code_editor_on_path(kind)) return kind;
    return std::nullopt;
}

std::vector<std::string> expand_editor_argument_template(std::string_view tmpl, const std::filesystem::path& project,
                                                         const std::optional<FileLocation>& location) {
    std::string project_text = utf8_lossy(project.string());
    std::string file = location ? utf8_lossy(location->file.string()) : project_text;
    std::string line = std::to_string(location ? location->line : 1);
    std::string column = std::to_string(location ? location->column : 1);

    std::vector<std::string> args;
    std::string current;
    bool begun = false, quoted = false;
    for (char c : tmpl) {
        if (c == '"') {
            quoted = !quoted;
            begun = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (begun) args.push_back(std::move(current));
            current.clear();
            begun = false;
        } else {
            current += c;
            begun = true;
        }
    }
    if (begun) args.push_back(std::move(current));
    for (auto& arg : args) {
        replace_all(arg, "{project}", project_text);
        replace_all(arg, "{file}", file);
        replace_all(arg, "{line}", line);
        replace_all(arg, "{col}", column);
    }
    return args;
}

std::string_view code_editor_kind_name(CodeEditorKind kind) {
    switch (kind) {
        case CodeEditorKind::code: return "vscode";
        case CodeEditorKind::cursor: return "cursor";
        case CodeEditorKind::windsurf: return "windsurf";
        case CodeEditorKind::rider: return "rider";
        case CodeEditorKind::zed: return "zed";
    }
    return "vscode";
}

std::optional<CodeEditorKind> parse_code_editor_kind(std::string_view name) {
    for (auto kind : {CodeEditorKind::code, CodeEditorKind::cursor, CodeEditorKind::windsurf, CodeEditorKind::rider,
                      CodeEditorKind::zed})
        if (code_editor_kind_name(kind) == name) return kind;
    return std::nullopt;
}

std::optional<CodeEditorChoice> parse_external_editor_setting(std::string_view text) {
    auto json = codec::Json::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    const codec::Json* kind = json->find("kind");
    if (kind == nullptr || !kind->is_string()) return std::nullopt;
    const std::string& name = *kind->as_string();
    if (name == "custom") {
        const codec::Json* path = json->find("path");
        if (path == nullptr || !path->is_string()) return std::nullopt;
        std::string trimmed(trim_whitespace(*path->as_string()));
        if (trimmed.empty()) return std::nullopt;
        const codec::Json* args = json->find("args");
        return CustomCodeEditor{std::move(trimmed), args != nullptr && args->is_string() ? *args->as_string() : std::string("{file}")};
    }
    if (name == "godot") return GodotScriptEditor{};
    if (auto known = parse_code_editor_kind(name)) return *known;
    return std::nullopt;
}

std::optional<CodeEditorChoice> read_external_editor_setting(const std::filesystem::path& db_path) {
    auto db = open_local_state_db(db_path);
    if (!db) return std::nullopt;
    auto text = read_setting(*db, kExternalEditorSettingKey);
    if (!text || !*text) return std::nullopt;
    return parse_external_editor_setting(**text);
}

CodeEditorChoice resolve_code_editor_choice(const std::optional<CodeEditorChoice>& chosen,
                                            const std::optional<CodeEditorChoice>& own_godot,
                                            std::optional<CodeEditorKind> detected) {
    if (chosen) return *chosen;
    if (own_godot) return *own_godot;
    if (detected) return *detected;
    return GodotScriptEditor{};
}

std::vector<std::string> code_editor_arguments(CodeEditorKind kind, const std::filesystem::path& project,
                                               const std::optional<FileLocation>& location) {
    std::string folder = utf8_lossy(project.string());
    if (!location) return {folder};
    std::string file = utf8_lossy(location->file.string());
    std::string line = std::to_string(location->line);
    std::string column = std::to_string(location->column);
    switch (kind) {
        case CodeEditorKind::code:
        case CodeEditorKind::cursor:
        case CodeEditorKind::windsurf: return {folder, "-g", file + ":" + line + ":" + column};
        case CodeEditorKind::rider:
            return {"--line", line, "--column", std::to_string(location->column == 0 ? 0 : location->column - 1), file};
        case CodeEditorKind::zed: return {folder, file + ":" + line + ":" + column};
    }
    return {folder};
}

}  // namespace zembrook::projects
