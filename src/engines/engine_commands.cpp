#include "engines/engine_commands.hpp"

#include "engines/engine_report.hpp"
#include "engines/folder_checks.hpp"

#include <filesystem>

#include "base/utf8.hpp"
#include "engines/engine_list.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/engine_rows.hpp"
#include "ipc/command_work.hpp"
#include "state/local_db.hpp"

namespace zembrook::engines {
namespace fs = std::filesystem;
namespace {

using ipc::run_blocking;

std::string trimmed(std::string_view text) { return std::string(trim_whitespace(text)); }

// The folder a person picked, made canonical and checked to be a folder.
Result<fs::path> checked_project_folder(const std::string& folder_path) {
    auto folder = TRY(read_selected_folder_identity(folder_path));
    return fs::path(std::move(folder.path));
}

}  // namespace

Result<std::vector<codec::GodotEngineEntry>> godot_engines(AppState& state) {
    return run_blocking<std::vector<codec::GodotEngineEntry>>(
        [db_path = state.local_db_path()]() -> Result<std::vector<codec::GodotEngineEntry>> {
            auto db = TRY(open_local_state_db(db_path));
            return list_godot_engines(db, pinned_godot_engine_entry(recorded_engine_work_folders().runtime.value_or(fs::path())));
        });
}

Result<codec::GodotEngineEntry> locate_godot_engine(AppState& state, std::string path) {
    return run_blocking<codec::GodotEngineEntry>(
        [db_path = state.local_db_path(), path = trimmed(path)]() -> Result<codec::GodotEngineEntry> {
            auto db = TRY(open_local_state_db(db_path));
            if (!path.starts_with('/')) return fail("godot_engine_path_not_absolute");
            auto read = TRY(read_godot_version(fs::path(path)));
            TRY_STATUS(remember_located_engine(db, read.executable));
            return make_godot_engine_entry(read.executable, read.version, "located", std::nullopt);
        });
}

Status forget_godot_engine(AppState& state, std::string path) {
    return run_blocking<void>([db_path = state.local_db_path(), path = trimmed(path)]() -> Status {
        auto db = TRY(open_local_state_db(db_path));
        return forget_engine_path(db, path);
    });
}

Result<codec::Json> project_godot_engine(AppState& state, std::string folder_path) {
    return run_blocking<codec::Json>(
        [db_path = state.local_db_path(), folder_path = std::move(folder_path)]() -> Result<codec::Json> {
            auto folder = TRY(checked_project_folder(folder_path));
            return project_engine_report(db_path, folder);
        });
}

Result<codec::Json> set_project_godot_engine(AppState& state, std::string folder_path,
                                             std::optional<std::string> engine_path) {
    return run_blocking<codec::Json>([db_path = state.local_db_path(), folder_path = std::move(folder_path),
                                      engine_path = std::move(engine_path)]() -> Result<codec::Json> {
        auto folder = TRY(checked_project_folder(folder_path));
        auto db = TRY(open_local_state_db(db_path));
        std::optional<std::string> engine;
        if (engine_path) {
            std::string text = trimmed(*engine_path);
            if (!text.empty()) engine = std::move(text);
        }
        auto chosen = set_godot_engine_choice(db, folder, engine ? std::optional<std::string_view>(*engine) : std::nullopt);
        if (!chosen) return fail(chosen.error());
        return project_engine_report(db_path, folder);
    });
}

}  // namespace zembrook::engines
