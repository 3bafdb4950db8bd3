// The engines area's commands. Bodies that touch disk, a child or a dialog
// run as blocking jobs (or wait on their own task), never on the thread
// that delivered the call.

#include "engines/commands.hpp"

#include "base/app_folders.hpp"
#include "base/utf8.hpp"
#include "engines/engine_commands.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/folder_checks.hpp"
#include "engines/open_path.hpp"
#include "engines/project_backup.hpp"
#include "engines/project_copy.hpp"
#include "engines/project_rename.hpp"
#include "engines/project_renderer.hpp"
#include "engines/unity_imports.hpp"
#include "ipc/command_work.hpp"

namespace zembrook {

namespace {

using namespace ipc;

// ---- projects moved to the program's engine, open paths and zips ----

Result<engines::ProjectEngineBackup> project_engine_backup(std::string folder_path) {
    return run_blocking<engines::ProjectEngineBackup>(
        [folder_path = std::move(folder_path)] { return engines::project_engine_backup_body(folder_path); });
}

Result<std::string> copy_project_for_engine(std::string folder_path, std::optional<std::string> check_id) {
    return run_blocking<std::string>([folder_path = std::move(folder_path),
                                      check_id = std::move(check_id)]() mutable -> Result<std::string> {
        auto folder = TRY(engines::read_selected_folder_identity(folder_path));
        auto check = engines::register_folder_check(std::move(check_id));
        const std::string label = "Godot " + std::string(engines::kEngineSeries);
        auto copy = TRY(engines::copy_project_folder(folder.path, label, check.stop_check()));
        return utf8_lossy(copy);
    });
}

Result<bool> upgrade_project_engine(std::string folder_path) {
    return run_blocking<bool>(
        [folder_path = std::move(folder_path)] { return engines::upgrade_project_engine_body(folder_path); });
}

Result<codec::Json> inspect_open_path(std::string path) {
    return run_blocking<codec::Json>([path = std::move(path)] { return engines::inspect_open_path(path); });
}

Result<std::string> unpack_project_zip(std::string zip_path, std::optional<std::string> check_id) {
    return run_blocking<std::string>(
        [zip_path = std::move(zip_path), check_id = std::move(check_id)]() mutable -> Result<std::string> {
            auto check = engines::register_folder_check(std::move(check_id));
            return engines::unpack_project_zip_at(zip_path, check.stop_check());
        });
}

// The body's own task failing (no thread for it, or it ended by an
// exception) is told apart from the body's answer.
Result<codec::Json> rename_project_config_name(AppState&, std::string folder_path, std::string name) {
    if (trim_whitespace(name).empty()) return fail("project_name_empty");
    auto ran = run_blocking<codec::Json>([folder_path = std::move(folder_path), name = std::move(name)] {
        auto runtime = engines::recorded_engine_work_folders().runtime.value_or(std::filesystem::path());
        return engines::rename_project_config_name_body(runtime, folder_path, name);
    });
    if (!ran && ran.error().starts_with("command_work_failed:")) return fail("project_rename_task_failed");
    return ran;
}

// A refused name touches nothing; the write waits on its own task.
Result<std::string> set_project_renderer(AppState&, std::string folder_path, std::string renderer) {
    auto name = TRY(engines::check_project_renderer(renderer));
    auto ran = run_blocking<std::string>([folder_path = std::move(folder_path), name] {
        return engines::apply_project_renderer(folder_path, name);
    });
    if (!ran && ran.error().starts_with("command_work_failed:")) return fail("project_renderer_task_failed");
    return ran;
}

void cancel_folder_check(std::string check_id) { (void)engines::cancel_folder_check(check_id); }

// ---- Unity package choice and failed-import removal ----

Result<std::optional<engines::PickedUnityPackage>> pick_unity_package(AppHandle& app) {
    AppState* state = app.managed_state();
    auto* dialogs = state != nullptr ? state->service<attachments::FileDialogs>() : nullptr;
    if (dialogs == nullptr) return fail("file_dialog_unavailable");
    // The dialog answers on the window's thread; this task waits for it.
    return engines::pick_unity_package_body(*dialogs);
}

Status delete_failed_unity_import(std::string project_path) {
    return run_blocking<void>([project_path = std::move(project_path)]() -> Status {
        auto data_folder = app_data_folder();
        if (!data_folder) return fail("not_a_failed_unity_import: " + project_path);
        return engines::delete_failed_unity_import_body(*data_folder, project_path);
    });
}

constexpr CommandEntry kEnginesCommands[] = {
    // Godot engines: the list, located and forgotten engines, a project's engine.
    async_command<&engines::godot_engines>("godot_engines"),
    async_command<&engines::locate_godot_engine>("locate_godot_engine", "path"),
    async_command<&engines::forget_godot_engine>("forget_godot_engine", "path"),
    async_command<&engines::project_godot_engine>("project_godot_engine", "folderPath"),
    async_command<&engines::set_project_godot_engine>("set_project_godot_engine", "folderPath", "enginePath"),
    // projects moved to the program's engine, open paths and zips
    async_command<&project_engine_backup>("project_engine_backup", "folderPath"),
    async_command<&copy_project_for_engine>("copy_project_for_engine", "folderPath", "checkId"),
    async_command<&upgrade_project_engine>("upgrade_project_engine", "folderPath"),
    async_command<&inspect_open_path>("inspect_open_path", "path"),
    async_command<&unpack_project_zip>("unpack_project_zip", "zipPath", "checkId"),
    async_command<&rename_project_config_name>("rename_project_config_name", "folderPath", "name"),
    async_command<&set_project_renderer>("set_project_renderer", "folderPath", "renderer"),
    sync_command<&cancel_folder_check>("cancel_folder_check", "checkId"),
    async_command<&pick_unity_package>("pick_unity_package"),
    async_command<&delete_failed_unity_import>("delete_failed_unity_import", "projectPath"),
};

}  // namespace

std::span<const ipc::CommandEntry> engines_commands() { return kEnginesCommands; }

}  // namespace zembrook
