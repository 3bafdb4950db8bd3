#include "projects/open_external_editor.hpp"

#include <sys/stat.h>

#include <variant>

#include "base/paths.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/project_entry.hpp"
#include "path_policy/root_handle.hpp"
#include "path_policy/rooted_path.hpp"
#include "process/captured_child.hpp"
#include "projects/external_editor.hpp"

namespace zembrook::projects {
namespace {

// `file` below one of the folder's spellings (as given, or canonical); none
// when it lies elsewhere. "" for the folder itself.
std::optional<std::string> relative_below(std::string_view file, std::string_view given, std::string_view canonical) {
    for (std::string_view folder : {given, canonical}) {
        while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
        if (file == folder) return std::string();
        if (file.size() > folder.size() && file.starts_with(folder) && (folder == "/" || file[folder.size()] == '/'))
            return std::string(file.substr(folder == "/" ? 1 : folder.size() + 1));
    }
    return std::nullopt;
}

enum class Reach { inside, outside, missing };

// Whether the relative path names an entry inside the bound game.
Reach reach_below(const ProjectRootHandle& root, const std::string& relative) {
    if (relative.empty()) return Reach::inside;
    if (!split_rooted_relative_path(relative)) return Reach::outside;
    if (read_rooted_file_identity(root, relative)) return Reach::inside;
    if (auto folder = stat_rooted_child(root, relative); folder && *folder) return Reach::inside;
    switch (locate_project_entry(root.path, relative).place) {
        case ProjectEntryPlace::present: return Reach::inside;
        case ProjectEntryPlace::outside: return Reach::outside;
        case ProjectEntryPlace::missing: break;
    }
    return Reach::missing;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status launch_code_editor(const std::filesystem::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    if (auto started = start_detached_child(program, args); !started)
        return fail("code_editor_failed: " + program.string() + ": " + started.error());
    return {};
}

}  // namespace

Status open_in_external_editor(const std::filesystem::path& db_path, const ExternalEditorRequest& request) {
    const std::string path_missing = "code_editor_path_missing: " + request.project;
    if (!request.project.starts_with('/')) return fail(path_missing);
    auto canonical = canonical_path(request.project);
    if (!canonical) return fail(path_missing);
    auto root = open_project_root(*canonical);
    if (!root) return fail(path_missing);

    std::optional<FileLocation> location;
    if (request.file) {
        const std::string& file = *request.file;
        struct stat st {};
        if (!file.starts_with('/') || ::lstat(file.c_str(), &st) != 0) return fail("code_editor_file_missing: " + file);
        auto relative = relative_below(file, request.project, root->path);
        Reach reach = relative ? reach_below(*root, *relative) : Reach::outside;
        if (reach == Reach::outside) return fail("code_editor_file_outside_project: " + file);
        if (reach == Reach::missing) return fail("code_editor_file_missing: " + file);
        auto one_based = [](std::optional<std::uint32_t> n) { return n && *n != 0 ? *n : 1u; };
        location = FileLocation{join_rooted_path(root->path, *relative), one_based(request.line),
                                one_based(request.column)};
    }

    auto chosen = read_external_editor_setting(db_path);
    std::optional<CodeEditorChoice> own_godot;  // not read yet: see the header
    auto choice = resolve_code_editor_choice(chosen, own_godot,
                                             chosen || own_godot ? std::nullopt : first_code_editor_on_path());
    const std::filesystem::path project = root->path;
    if (std::holds_alternative<GodotScriptEditor>(choice))
        return fail("code_editor_is_godot: Godot's Script editor is the editor in Settings");
    if (const auto* kind = std::get_if<CodeEditorKind>(&choice)) {
        auto program = find_code_editor_on_path(*kind);
        if (!program)
            return fail("code_editor_not_found:" + std::string(code_editor_kind_name(*kind)) +
                        ": not on PATH or in its install folder");
        return launch_code_editor(*program, code_editor_arguments(*kind, project, location));
    }
    const auto& custom = std::get<CustomCodeEditor>(choice);
    std::optional<std::filesystem::path> program;
    if (is_regular_file(custom.path)) program = custom.path;
    else program = find_in_path(custom.path);
    if (!program) return fail("code_editor_not_found:custom: " + custom.path);
    return launch_code_editor(*program, expand_editor_argument_template(custom.args, project, location));
}

}  // namespace zembrook::projects
