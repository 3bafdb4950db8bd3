#include "app/setup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "account/leftover_sweep.hpp"
#include "app/activity_markers.hpp"
#include "app/bridge_host.hpp"
#include "app/bridge_start.hpp"
#include "app/callback_guard.hpp"
#include "app/command_bridge.hpp"
#include "app/file_dialogs.hpp"
#include "app/main_window_service.hpp"
#include "app/run_events.hpp"
#include "app/second_launch.hpp"
#include "app/session_records.hpp"
#include "app/startup_cleanup.hpp"
#include "app/startup_failure.hpp"
#include "app/startup_marks.hpp"
#include "assets/asset_recovery.hpp"
#include "base/app_version.hpp"
#include "base/named_thread.hpp"
#include "base/os_error.hpp"
#include "base/once_slot.hpp"
#include "base/own_files.hpp"
#include "diagnostics/session_roll.hpp"
#include "director/commands.hpp"
#include "director/director_runtime_proof.hpp"
#include "director/stage_host.hpp"
#include "director/startup.hpp"
#include "embedded/app_context.hpp"
#include "ipc/event_bus.hpp"
#include "ipc/global_app_handle.hpp"
#include "ipc/invoke.hpp"
#include "lifecycle/close_during_turn.hpp"
#include "lifecycle/desktop_entry.hpp"
#include "chats/renumber_heal.hpp"
#include "chats/startup.hpp"
#include "editor/startup.hpp"
#include "engines/engine_rows.hpp"
#include "engines/startup.hpp"
#include "process/startup.hpp"
#include "runtime/pinned_godot.hpp"
#include "runtime/startup.hpp"
#include "storage/crash_leftovers.hpp"
#include "storage/storage_service.hpp"
#include "video_studio/startup.hpp"
#include "video_studio/video_open.hpp"
#include "storage/media_folders.hpp"
#include "storage/user_dirs.hpp"
#include "local_models/local_model_runtime.hpp"
#include "play/main_scene_setting.hpp"
#include "play_packs/play_pack_startup.hpp"
#include "playtests/playtest_startup.hpp"
#include "shell/shell.hpp"
#include "state/local_db.hpp"
#include "state/schema.hpp"
#include "state/settings.hpp"
#include "state/storage_locations.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::app {
namespace {

namespace fs = std::filesystem;

OnceSlot<fs::path> g_database_path;

// One of the program's own folders, private to the person. A data folder
// moved elsewhere and linked back is followed to where it now lives.
Status create_folder(const fs::path& folder, std::string_view code) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder, ec);
    auto made = create_own_folder(ec ? folder : resolved);
    if (!made) return fail(std::string(code) + ":" + std::string(own_file_error_reason(made.error())));
    return {};
}

void spawn_or_report(std::string name, std::move_only_function<void()> body, std::string_view failure_prefix) {
    auto thread = spawn_named_thread(std::move(name), std::move(body));
    if (!thread) std::fprintf(stderr, "%.*s%s\n", static_cast<int>(failure_prefix.size()), failure_prefix.data(),
                              thread.error().c_str());
}

void run_asset_library_retention(const fs::path& db_path) {
    auto db = open_local_state_db(db_path);
    auto pending = db ? list_pending_asset_retention(*db) : Result<std::vector<AssetRetentionRecord>>(fail(db.error()));
    if (!pending) {
        std::fprintf(stderr, "asset_library_retention_startup_scan_failed:%s\n", pending.error().c_str());
        return;
    }
    for (const auto& record : *pending) {
        auto needs_work = check_asset_retention(record);
        if (!needs_work) {
            std::fprintf(stderr, "asset_library_retention_startup_check_failed:%s:%s\n", record.key.c_str(),
                         needs_work.error().c_str());
            continue;
        }
        if (!*needs_work) continue;
        if (auto retried = retry_asset_retention(record); !retried)
            std::fprintf(stderr, "asset_library_retention_startup_retry_pending:%s:%s\n", record.key.c_str(),
                         retried.error().c_str());
    }
}

}  // namespace

std::optional<fs::path> database_path_slot() { return g_database_path.get(); }

std::shared_ptr<DesktopAppState> managed_app_state(const shell::App& app) { return app.try_state<DesktopAppState>(); }

Status run_setup(shell::App& app) {
    // The data folder.
    if (app.paths().data.empty()) return fail("application_support_unavailable:no data folder");
    TRY_STATUS(create_folder(app.paths().data, "application_support_create_failed"));
    std::error_code ec;
    fs::path data_folder = fs::canonical(app.paths().data, ec);
    if (ec) return fail("application_support_unavailable:" + os_error_text(ec.value()));
    set_storage_support_folder(data_folder);

    // The database, moved aside first when a newer program wrote it.
    fs::path db_path = data_folder / kLocalStateFileName;
    auto opened = TRY(open_local_state_db_retiring_newer(db_path));
    // The close guard answers from memory on the main thread.
    if (auto choice = read_close_during_turn_setting(opened.db)) lifecycle::remember_standing_close_choice(*choice);
    auto retired = opened.retired;
    opened.db = {};
    g_database_path.set(db_path);

    note_app_opened(db_path);
    send_ai_on_machine_notice_once(data_folder);

    // How the previous session ended, and this session's running record.
    if (auto failed = roll_session_records(data_folder)) {
        spawn_or_report("zembrook-session-told",
                        [db_path, properties = *failed] {
                            track_desktop_event_now(db_path, "desktop.app_session_failed", properties);
                        },
                        "desktop.app_session_failed_thread_failed:");
    }
    if (auto started = start_session_record(data_folder, kAppVersion); !started)
        std::fprintf(stderr, "%s\n", started.error().c_str());
    video_studio::write_gdignore(data_folder);
    video_studio::set_video_folders([] {
        std::vector<fs::path> folders;
        if (auto fallback = resolve_media_folder(StorageKind::video_studio_work))
            if (auto work = resolve_storage_folder(StorageKind::video_studio_work, *fallback)) folders.push_back(*work);
        if (auto finished = resolve_videos_base_folder()) folders.push_back(*finished);
        return folders;
    });
    if (app.paths().local_data != app.paths().data && !app.paths().local_data.empty())
        video_studio::write_gdignore(app.paths().local_data);

    // What a killed process left: the own-files writer's temporaries and a
    // storage move's copies, swept beside the interface.
    spawn_or_report("zembrook-leftover-sweep", [data_folder] { (void)sweep_crash_leftovers(data_folder); },
                    "crash_leftover_sweep_spawn_failed:");

    // Background threads of the other subsystems.
    editor::start_last_start_thread(data_folder);
    spawn_ui_watch_thread(app, data_folder);
    start_playtest_upload_retry(data_folder);
    if (auto notices = start_playtest_notices(); !notices)
        std::fprintf(stderr, "playtest: notices_thread_failed error=%s\n", notices.error().c_str());
    play_pack_startup(db_path, data_folder);

    if (retired) {
        std::fprintf(stderr, "local_database_retired_newer_schema:%s\n", retired->path.c_str());
        codec::Json properties = codec::Json::Object{};
        properties["retiredSchema"] = retired->version;
        properties["appSchema"] = kLocalStateSchemaVersion;
        track_desktop_event(db_path, "desktop.local_database_retired", properties);
    }
    mark_startup_phase("database_open");

    // The installed runtime.
    if (app.paths().resources.empty()) return fail("resource_directory_unavailable:no resource folder");
    fs::path resources_folder = fs::path(app.paths().resources) / "vava662";
    // A start after a passed proof takes each unchanged file's digest from
    // the launch cache in the data folder instead of reading the file.
    auto tree = TRY(verify_installed_tree(resources_folder, data_folder, db_path));
    // The check has just proved node and the coordinator: the director's
    // proof is made from it rather than by hashing them again.
    if (auto seeded = seed_director_runtime_proof(tree); !seeded)
        std::fprintf(stderr, "director_runtime_seed_failed:%s\n", seeded.error().c_str());
    // The same for the pinned Godot: its first use re-checks states only.
    if (auto godot = pinned_godot_from_verified_tree(tree); godot)
        remember_pinned_godot(std::move(*godot));
    else
        std::fprintf(stderr, "pinned_godot_seed_failed:%s\n", godot.error().c_str());
    mark_startup_phase("installed_tree_verified");

    start_local_model_runtime(resources_folder, data_folder);
    heal_renumbered_project_folders_at_startup(db_path, data_folder);

    // What an earlier process left half done.
    if (auto recovered = process::recover_operation_processes(db_path, data_folder, resources_folder); !recovered)
        return fail("operation_startup_recovery_failed:" + recovered.error());
    mark_startup_phase("operations_recovered");
    run_asset_library_retention(db_path);
    mark_startup_phase("asset_library_recovered");
    if (auto recovered = recover_director_history(db_path, data_folder); !recovered)
        track_desktop_event_now(db_path, "desktop.startup_recovery_failed", error_event_properties(recovered.error()));
    mark_startup_phase("director_history_recovered");

    TRY_STATUS(spawn_startup_cleanup_thread({db_path, data_folder, resources_folder}, [&app] {
        report_startup_timing(app);
    }));
    fs::path template_cache = data_folder / "export-templates-v1";
    TRY_STATUS(create_folder(template_cache, "export_template_cache_unavailable"));
    remember_dotnet_data_folder(data_folder);
    remember_csharp_tools_data_folder(data_folder);
    mark_startup_phase("startup_recovered");

    // AppState, complete, then under the shell's management.
    auto state = std::make_shared<DesktopAppState>();
    state->database_path = db_path;
    state->data_folder_path = data_folder;
    state->runtime_resources_folder = resources_folder;
    state->export_template_cache_folder = template_cache;
    auto bridge_started = start_bridge_or_dormant(db_path, new_bridge_host(app));
    state->bridge = bridge_started.state;
    state->bridge_reused_port = bridge_started.reused_port;
    state->service_set.add(state->bridge);
    state->running_turns = std::make_shared<director::RunningTurns>();
    state->play_runtime = play::new_play_runtime(data_folder);
    state->export_runs = new_export_runs();
    state->service_set.add(state->running_turns);
    state->service_set.add(state->play_runtime);
    state->service_set.add(state->export_runs);
    state->service_set.add(play::new_main_scene_play());
    state->service_set.add(shell_main_window(app));
    state->service_set.add(shell_file_dialogs(app));
    state->service_set.add(std::make_shared<director::ExternalStageSlot>(resources_folder));
    state->service_set.add(std::make_shared<StorageService>(
        storage_context(data_folder, db_path), [turns = state->running_turns] { return turns->any(); }));
    app.manage(state);
    // Right after the state: look-ups of project engines outside a command
    // read these two.
    engines::record_local_database_path(db_path);
    engines::record_resources_folder(resources_folder);

    play::install_editor_host(*state->play_runtime, editor::editor_host_object(shell_app_handle(app), *state));
    chats::start_chat_worker(shell_app_handle(app));
    engines::remember_engine_probe_folder(data_folder);
    engines::remember_engine_discovery_folder(data_folder);

    if (std::getenv("ZEMBROOK_COLD_LAUNCH_PROBE") == nullptr) {
        spawn_or_report("zembrook-runtime-warm",
                        [resources_folder, data_folder, db_path] {
                            warm_director_runtime(resources_folder, data_folder, db_path);
                        },
                        "director_runtime_warm_spawn_failed:");
        sweep_deleted_chat_leftovers(db_path, data_folder);
    }
    if (auto registered = lifecycle::register_deep_link_scheme(); !registered)
        std::fprintf(stderr, "deep_link_register_failed:%s\n", registered.error().c_str());
    if (auto written = lifecycle::write_desktop_entry(); !written)
        std::fprintf(stderr, "desktop_entry_not_written:%s\n", written.error().c_str());
    return {};
}

namespace {

Status run_setup_steps(shell::App& app) {
    // Before anything else, so code far from any command finds the
    // application from the start.
    ipc::install_global_app_handle(shell_app_handle(app));
    mark_ui_thread();
    ipc::mark_main_thread();
    connect_event_bus(app);
    install_turn_notifiers({[](const std::string& chat_id) { ipc::emit(kTurnStreamedEvent, chat_id); }, nullptr});
    mark_startup_phase("setup_started");
    auto status = run_setup(app);
    mark_startup_phase("setup_returned");
    return status;
}

}  // namespace

// The shell calls this from GTK's start-up signal: a throw stops here and
// fails the start like any failed step.
Status run_setup_hook(shell::App& app) {
    Status status;
    try {
        status = run_setup_steps(app);
    } catch (...) {
        report_unhandled_exception("setup");
        status = fail("setup_step_threw:" + current_exception_text());
    }
    if (status) {
        // Links the process was started with, then its own agent-launch request.
        guarded("start_arguments", [&] { handle_start_arguments(app); });
        return {};
    }
    guarded("startup_failure", [&] { report_startup_failure(app, status.error()); });
    // Reached only when the report itself threw: the start failed all the same.
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace zembrook::app
