#include "projects/external_editor.hpp"

#include "base/paths.hpp"
#include "base/utf8.hpp"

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

}  // namespace zembrook::projects
