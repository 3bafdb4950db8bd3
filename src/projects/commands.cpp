// The commands around game folders the creator may open: the projects their
// Godot editors already know, a folder's card, a game's tune manifest,
// opening a game in an outside code editor, the template catalogue,
// stopping a template or shared-game download and opening a shared .zip game;
// and the area's events.
// They read untrusted folders or the network, so they run as blocking jobs
// (folders through the project file layer); only the cancel runs inline, as
// it touches nothing but the cancel registry.

#include "projects/commands.hpp"
#include "codec/command_replies.hpp"
#include "director/stage_host.hpp"
#include "ipc/command_work.hpp"
#include "path_policy/godot_recent_projects.hpp"
#include "path_policy/project_card.hpp"
#include "projects/archive_download.hpp"
#include "projects/open_external_editor.hpp"
#include "projects/template_catalogue.hpp"
#include "projects/tune_manifest.hpp"
#include "projects/world_kind.hpp"
#include "projects/zip_link.hpp"

namespace zembrook {

namespace {

using namespace ipc;

// Only the user's own list for now: the editors whose lists sit beside them
// are the ones the program records, and nothing records an engine until the
// Godot engines area exists; it will hand its known engines in here.
Result<std::vector<GodotRecentProject>> godot_recent_projects() {
    return run_blocking<std::vector<GodotRecentProject>>([]() -> Result<std::vector<GodotRecentProject>> {
        return read_godot_recent_projects(godot_recent_project_candidates({}));
    });
}

Result<std::optional<ProjectCard>> read_project_card_command(std::string folder_path) {
    return run_blocking<std::optional<ProjectCard>>(
        [folder_path = std::move(folder_path)]() -> Result<std::optional<ProjectCard>> {
            return read_project_card(folder_path);
        });
}

Result<std::optional<std::string>> tune_manifest(AppState& state, std::string chat_id) {
    return run_blocking<std::optional<std::string>>(
        [db = state.local_db_path(), chat_id = std::move(chat_id)] { return projects::read_tune_manifest(db, chat_id); });
}

// A recorded kind reaches a running external stage; the command does not
// wait for it.
void follow_world_kind(AppState& state) {
    auto* slot = state.service<director::ExternalStageSlot>();
    if (slot == nullptr) return;
    director::follow_world_kind_in_external_stage(slot->state(), slot->runtime_resources_folder(), state.data_folder(),
                                                  state.local_db_path());
}

Result<std::string> record_brief_world_kind(AppState& state, std::string chat_id, std::string world_kind) {
    auto recorded = run_blocking<std::string>([db = state.local_db_path(), chat_id = std::move(chat_id),
                                               world_kind = std::move(world_kind)] {
        return projects::record_brief_world_kind(db, chat_id, world_kind);
    });
    if (recorded) follow_world_kind(state);
    return recorded;
}

Result<std::string> record_project_world_kind(AppState& state, std::string folder_path, std::string world_kind) {
    auto recorded = run_blocking<std::string>([folder_path = std::move(folder_path), world_kind = std::move(world_kind)] {
        return projects::record_project_world_kind(folder_path, world_kind);
    });
    if (recorded) follow_world_kind(state);
    return recorded;
}

// The setting is read from the local database when the state is managed;
// before that no choice is stored and the editor is found on PATH.
Status open_in_external_editor(AppHandle& app, std::string project, std::optional<std::string> file,
                               std::optional<std::uint32_t> line, std::optional<std::uint32_t> column) {
    AppState* state = app.managed_state();
    std::filesystem::path db = state != nullptr ? state->local_db_path() : std::filesystem::path();
    return run_blocking<void>([db = std::move(db), request = projects::ExternalEditorRequest{
                                                       std::move(project), std::move(file), line, column}] {
        return projects::open_in_external_editor(db, request);
    });
}

Result<codec::Json> templates_list() {
    return run_blocking<codec::Json>([] { return projects::fetch_template_catalogue(); });
}

// Stops the download of that template id or shared-game operation at its
// next check; the command does not look whether one runs.
void template_download_cancel(std::string id) { projects::request_cancel(id); }

// A shared game's .zip link becomes a game in the games folder; the download
// and unpacking are long, so the work runs as one blocking job.
Result<codec::CreatorZipReply> creator_open_zip(AppHandle& app, std::string src, std::string operation) {
    return run_blocking<codec::CreatorZipReply>(
        [&app, src = std::move(src), operation = std::move(operation)]() -> Result<codec::CreatorZipReply> {
            return codec::CreatorZipReply{TRY(projects::open_game_from_zip_link(app, src, operation))};
        });
}

constexpr CommandEntry kProjectsCommands[] = {
    async_command<&record_brief_world_kind>("record_brief_world_kind", "chatId", "worldKind"),
    async_command<&record_project_world_kind>("record_project_world_kind", "folderPath", "worldKind"),
    async_command<&tune_manifest>("tune_manifest", "chatId"),
    async_command<&godot_recent_projects>("godot_recent_projects"),
    async_command<&read_project_card_command>("read_project_card", "folderPath"),
    async_command<&open_in_external_editor>("open_in_external_editor", "project", "file", "line", "column"),
    async_command<&templates_list>("templates_list"),
    sync_command<&template_download_cancel>("template_download_cancel", "id"),
    async_command<&creator_open_zip>("creator_open_zip", "src", "operation"),
};

}  // namespace

std::span<const ipc::CommandEntry> projects_commands() { return kProjectsCommands; }

std::span<const ipc::EventInfo> projects_events() {
    static constexpr ipc::EventInfo kEvents[] = {kTemplateDownloadProgressEvent};
    return kEvents;
}

}  // namespace zembrook
