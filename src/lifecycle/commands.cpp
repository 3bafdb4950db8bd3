// Start-up and lifecycle's commands. The window work goes through the
// `MainWindow` service the composition root gives; quitting records its
// product events through the outbox's worker (the main thread never waits
// for the database) and asks the shell to exit.

#include "lifecycle/commands.hpp"

#include "base/app_version.hpp"
#include "compat/chromeos_renderer.hpp"
#include "director/running_turns.hpp"
#include "director/stage_host.hpp"
#include "editor/open_editor.hpp"
#include "ipc/command_work.hpp"
#include "ipc/database_jobs.hpp"
#include "lifecycle/account_changes.hpp"
#include "lifecycle/close_during_turn.hpp"
#include "lifecycle/connector_keys.hpp"
#include "lifecycle/deep_links.hpp"
#include "lifecycle/dropped_folders.hpp"
#include "lifecycle/local_updates.hpp"
#include "lifecycle/main_window.hpp"
#include "lifecycle/quit.hpp"
#include "lifecycle/renderer_notice.hpp"
#include "lifecycle/request_checks.hpp"
#include "state/settings.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook {
namespace {

using namespace ipc;

struct AboutApp {
    std::string version;
    std::optional<std::string> commit;
    std::optional<std::string> os;
};
ZEMBROOK_RECORD(AboutApp, codec::required<&R::version>("version"), codec::optional_null<&R::commit>("commit"),
                codec::optional_null<&R::os>("os"));

struct AppBroughtToFront {
    std::string schema_version = "zembrook.appBroughtToFront.v1";
    bool shown = true;
};
ZEMBROOK_RECORD(AppBroughtToFront, codec::required<&R::schema_version>("schemaVersion"),
                codec::required<&R::shown>("shown"));

// No version text is looked up on Linux: "os" is null.
AboutApp about_app() { return {std::string(kAppVersion), std::nullopt, std::nullopt}; }

lifecycle::MainWindow* main_window_of(AppHandle& app) {
    AppState* state = app.managed_state();
    return state ? state->service<lifecycle::MainWindow>() : nullptr;
}

Result<AppBroughtToFront> bring_app_to_front(AppHandle& app) {
    auto* window = main_window_of(app);
    if (window == nullptr || !window->exists()) return fail("app_window_missing");
    lifecycle::show_main_window(*window, lifecycle::main_window_hidden_for_editor());
    return AppBroughtToFront{};
}

Status show_editor(AppHandle&) {
    if (!lifecycle::focus_editor_chat()) return fail("editor_not_open");
    return {};
}

struct EditorOpened {
    std::int64_t pid = 0;
};
ZEMBROOK_RECORD(EditorOpened, codec::required<&R::pid>("pid"));

Result<EditorOpened> open_project_in_editor(AppHandle&, AppState&, std::string chat_id,
                                            std::optional<bool> confirm_additions) {
    auto pid = TRY(editor::launch_editor_host(chat_id, confirm_additions.value_or(false)));
    return EditorOpened{pid};
}

void quit_app(AppState& state, AppHandle& app) {
    codec::Json answered = codec::Json::Object{};
    answered["choice"] = "quit";
    track_desktop_event(state.local_db_path(), "desktop.update_required_answered", answered);
    auto* turns = state.service<director::RunningTurns>();
    if (turns != nullptr && turns->any()) {
        codec::Json quit = codec::Json::Object{};
        quit["choice"] = "quit";
        quit["trigger"] = "required";
        track_desktop_event(state.local_db_path(), "desktop.quit_during_turn", quit);
    }
    lifecycle::quitting_during_turn() = true;
    if (auto* window = main_window_of(app)) window->request_exit(0);
}

void answer_close_during_turn(AppHandle& app, std::string choice, bool dont_ask) {
    lifecycle::answer_close_during_turn(app, choice, dont_ask);
}

Result<std::string> close_during_turn_setting(AppHandle& app) {
    return with_database<std::string>(app, [](sql::Connection& db) { return read_close_during_turn_setting(db); });
}

// The guard answers from memory: what is stored is remembered there too.
Result<std::string> set_close_during_turn(AppHandle& app, std::string choice) {
    auto stored = with_database<std::string>(app, [&](sql::Connection& db) -> Result<std::string> {
        TRY_STATUS(write_close_during_turn_setting(db, choice));
        return read_close_during_turn_setting(db);
    });
    if (stored) lifecycle::remember_standing_close_choice(*stored);
    return stored;
}

Result<std::map<std::string, std::string>> ui_choices_setting(AppHandle& app) {
    return with_database<std::map<std::string, std::string>>(app, [](sql::Connection& db) { return read_ui_choices(db); });
}

using lifecycle::LocalUpdateStatus;
using lifecycle::UpdateCheckSource;
using lifecycle::UpdateTrigger;

// The source and trigger are only checked (by the payload's reading).
Result<LocalUpdateStatus> local_update_status(AppState&) {
    return run_blocking<LocalUpdateStatus>([] { return Result<LocalUpdateStatus>(lifecycle::build_local_update_status(false)); });
}

Result<LocalUpdateStatus> check_local_update(AppState&, AppHandle&, UpdateCheckSource) {
    return run_blocking<LocalUpdateStatus>([] { return lifecycle::check_for_local_update(); });
}

Result<LocalUpdateStatus> install_local_update(AppState&, AppHandle&, std::optional<UpdateTrigger>) {
    return run_blocking<LocalUpdateStatus>([]() -> Result<LocalUpdateStatus> {
        TRY_STATUS(lifecycle::open_download_page());
        return lifecycle::build_local_update_status(false);
    });
}

Status install_update_via_installer(AppState&, AppHandle&, std::optional<UpdateTrigger>) {
    return fail("update_installer_path_unavailable");
}

Status reinstall_current_version(AppState&, AppHandle&) { return fail("update_installer_path_unavailable"); }

lifecycle::RequiredUpdateFetch required_update_fetch(AppState&, AppHandle&) { return {}; }

Result<lifecycle::UpdateRequirement> update_requirement(AppState& state) {
    return lifecycle::check_update_requirement(state);
}

bool turn_running(AppState& state) {
    auto* turns = state.service<director::RunningTurns>();
    return turns != nullptr && turns->any();
}

Result<lifecycle::DroppedFiles> expand_dropped_folders(std::vector<std::string> paths) {
    return run_blocking<lifecycle::DroppedFiles>(
        [paths = std::move(paths)] { return lifecycle::expand_dropped_folders(paths); });
}

// Before AppState is managed there is no data folder to keep the marker in.
Result<bool> chromeos_renderer_notice(AppHandle& app, bool take) {
    AppState* state = app.managed_state();
    if (state == nullptr) return false;
    return run_blocking<bool>([data_folder = state->data_folder(), take] {
        return Result<bool>(
            lifecycle::chromeos_renderer_notice(compat::decide_chromeos_renderer_fallback(), data_folder, take));
    });
}

Result<ConnectorKeyStatus> clear_connector_key(AppHandle& app, std::string connector) {
    AppState* state = app.managed_state();
    if (state == nullptr) return fail("app_not_started");
    auto kind = TRY(lifecycle::parse_connector_id(connector));
    lifecycle::ConnectorChangeContext context{state->local_db_path(), state->data_folder(), {}, nullptr};
    if (auto* slot = state->service<director::ExternalStageSlot>()) {
        context.runtime_resources_folder = slot->runtime_resources_folder();
        context.stage = slot->state();
    }
    return run_blocking<ConnectorKeyStatus>(
        [kind, context = std::move(context)] { return lifecycle::clear_connector_key(kind, context); });
}

// Only the providers with a model list get as far as the worker.
Result<std::vector<lifecycle::ConnectorModel>> connector_models(std::string connector) {
    auto kind = TRY(lifecycle::parse_connector_id(connector));
    auto path = TRY(lifecycle::connector_models_path(kind));
    auto models = run_blocking<std::vector<lifecycle::ConnectorModel>>(
        [kind, path = std::move(path)] { return lifecycle::connector_models(kind, path); },
        "connector_models_interrupted:");
    if (!models && models.error().starts_with("connector_models_interrupted:")) return fail("connector_models_interrupted");
    return models;
}

Status report_unsigned_desktop_event(AppState& state, std::string event_name, codec::Json metadata) {
    return run_blocking<void>([db = state.local_db_path(), event_name = std::move(event_name),
                               metadata = std::move(metadata)]() mutable {
        return lifecycle::report_unsigned_desktop_event(db, event_name, std::move(metadata));
    });
}

std::optional<std::string> take_browser_handoff_link() { return lifecycle::take_browser_handoff_link(); }
std::optional<std::string> take_research_link() { return lifecycle::take_research_link(); }
std::optional<lifecycle::OpenProjectLink> take_open_project_link() { return lifecycle::take_open_project_link(); }

constexpr CommandEntry kCommands[] = {
    sync_command<&about_app>("about_app"),
    sync_command<&answer_close_during_turn>("answer_close_during_turn", "choice", "dontAsk"),
    async_command<&close_during_turn_setting>("close_during_turn_setting"),
    async_command<&set_close_during_turn>("set_close_during_turn", "choice"),
    async_command<&ui_choices_setting>("ui_choices_setting"),
    sync_command<&bring_app_to_front>("bring_app_to_front"),
    async_command<&show_editor>("show_editor"),
    async_command<&open_project_in_editor>("open_project_in_editor", "chatId", "confirmAdditions"),
    sync_command<&quit_app>("quit_app"),
    sync_command<&turn_running>("turn_running"),
    async_command<&expand_dropped_folders>("expand_dropped_folders", "paths"),
    async_command<&local_update_status>("local_update_status"),
    async_command<&check_local_update>("check_local_update", "source"),
    async_command<&install_local_update>("install_local_update", "trigger"),
    async_command<&install_update_via_installer>("install_update_via_installer", "trigger"),
    async_command<&reinstall_current_version>("reinstall_current_version"),
    async_command<&required_update_fetch>("required_update_fetch"),
    async_command<&update_requirement>("update_requirement"),
    sync_command<&take_browser_handoff_link>("take_browser_handoff_link"),
    async_command<&chromeos_renderer_notice>("chromeos_renderer_notice", "take"),
    sync_command<&take_research_link>("take_research_link"),
    sync_command<&take_open_project_link>("take_open_project_link"),
    async_command<&clear_connector_key>("clear_connector_key", "connector"),
    async_command<&connector_models>("connector_models", "connector"),
    async_command<&report_unsigned_desktop_event>("report_unsigned_desktop_event", "eventName", "metadata"),
};

}  // namespace

std::span<const ipc::CommandEntry> lifecycle_commands() { return kCommands; }

std::span<const ipc::EventInfo> lifecycle_events() {
    static constexpr ipc::EventInfo kEvents[] = {lifecycle::kCloseDuringTurnEvent, lifecycle::kBrowserHandoffLinkEvent, lifecycle::kResearchLinkEvent,
                                                 lifecycle::kOpenProjectLinkEvent, lifecycle::kOpenChatEvent};
    return kEvents;
}

}  // namespace zembrook
