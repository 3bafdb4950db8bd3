// The commands whose work is one job on a blocking thread against the local
// database: the chats themselves, settings and the small per-chat flags. Each
// job opens its own connection; SQLite's locking with the busy time-out
// orders concurrent writes.

#include "chats/app_snapshot.hpp"
#include "chats/chat_deletion.hpp"
#include "chats/chat_folders.hpp"
#include "chats/chat_model.hpp"
#include "chats/chat_records.hpp"
#include "chats/chat_store.hpp"
#include "chats/choice_commands.hpp"
#include "chats/commands.hpp"
#include "chats/first_message_files.hpp"
#include "chats/template_chats.hpp"
#include "compat/folder_scan.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"
#include "ipc/database_jobs.hpp"
#include "director/director_turn_queries.hpp"
#include "state/chat_tables.hpp"
#include "state/settings.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {

namespace {

using namespace ipc;

using Texts = std::vector<std::string>;

Result<bool> is_chat_notifications_on(sql::Connection& db) { return are_chat_notifications_on(db); }

// A job with the managed state: the body gets the database path and the data folder.
template <class T, class Body>
Result<T> with_state(AppHandle& app, Body body) {
    return run_blocking<T>([&app, body = std::move(body)]() mutable -> Result<T> {
        AppState& state = managed_state_of(app);
        return body(state.local_db_path(), state.data_folder());
    });
}

Result<AppSnapshot> app_snapshot(AppHandle& app, std::optional<std::string> chat_id, std::optional<bool> chats_only,
                                 std::optional<bool> editor_chat, std::optional<MessagesAfter> messages_after) {
    SnapshotRequest request{std::move(chat_id), chats_only.value_or(false), editor_chat.value_or(false),
                            std::move(messages_after)};
    return with_state<AppSnapshot>(app, [request](const auto& db_path, const auto& data_folder) {
        return run_app_snapshot(db_path, data_folder, request);
    });
}

Result<codec::Json> chat_peek(AppHandle& app, std::string chat_id) {
    return with_state<codec::Json>(
        app, [chat_id](const auto& db_path, const auto&) { return peek_chat_body(db_path, chat_id); });
}

Result<std::vector<ChatMessage>> chat_messages(AppHandle& app, std::string chat_id) {
    return with_database<std::vector<ChatMessage>>(
        app, [chat_id](sql::Connection& db) { return load_chat_messages(db, chat_id); });
}

Result<ChatRecord> create_chat(AppHandle& app, std::string title, std::string folder_path) {
    return with_state<ChatRecord>(app, [title, folder_path](const auto& db_path, const auto&) -> Result<ChatRecord> {
        auto chat = create_chat_for_folder(db_path, title, folder_path, kCreateChatReuseWindow);
        if (!chat) return fail(mark_project_folder_missing(folder_path, chat.error()));
        return chat;
    });
}

// The folder card: the report of the picked folder, kept for a chat creation
// that follows when the page gave a check id.
Result<compat::CompatibilityScan> scan_folder(std::string folder_path, std::optional<std::string> check_id,
                                              std::optional<bool> reuse_open_scan) {
    compat::FolderScanRequest request{folder_path, std::move(check_id), reuse_open_scan.value_or(false)};
    return run_blocking<compat::CompatibilityScan>(
        [request = std::move(request)]() -> Result<compat::CompatibilityScan> {
            auto scan = compat::scan_folder_body(request);
            if (!scan) return fail(mark_project_folder_missing(request.folderPath, scan.error()));
            return scan;
        });
}

Result<ChatRecord> bind_project_chat(AppHandle& app, std::string title, std::string folder_path) {
    return with_state<ChatRecord>(app, [title, folder_path](const auto& db_path, const auto&) -> Result<ChatRecord> {
        auto chat = bind_folder_chat(db_path, title, folder_path);
        if (!chat) return fail(mark_project_folder_missing(folder_path, chat.error()));
        return chat;
    });
}

Result<ChatRecord> reselect_chat_folder(AppHandle& app, std::string chat_id, std::string folder_path) {
    return with_state<ChatRecord>(app, [chat_id, folder_path](const auto& db_path, const auto&) -> Result<ChatRecord> {
        auto chat = relink_chat_folder(db_path, chat_id, folder_path);
        if (!chat) track_desktop_event(db_path, "desktop.project_relink_refused", reason_event_properties(chat.error()));
        return chat;
    });
}

Result<std::string> default_project_parent_folder(AppHandle& app) {
    return with_state<std::string>(
        app, [](const auto& db_path, const auto&) { return default_project_parent_folder_body(db_path); });
}

// A new game's folder and chat, made on a blocking thread. The world kind is
// read before anything is made; an exception in the work is answered, not
// let through to the command layer.
template <class Work>
Result<ChatRecord> create_project_chat_job(AppState& state, std::optional<std::string> world_kind, Work work) {
    std::optional<std::string_view> kind_text;
    if (world_kind) kind_text = *world_kind;
    runtime::WorldKind world = TRY(parse_world_kind(kind_text));
    return run_blocking<ChatRecord>(
        [db_path = state.local_db_path(), world, work = std::move(work)]() -> Result<ChatRecord> {
            try {
                return work(db_path, world);
            } catch (...) {
                return fail("project_create_worker_panicked");
            }
        });
}

Result<ChatRecord> create_project_chat(AppState& state, std::string title, std::string parent_folder_path,
                                       std::optional<std::string> world_kind) {
    return create_project_chat_job(state, std::move(world_kind),
                                   [title = std::move(title), parent = std::move(parent_folder_path)](
                                       const std::filesystem::path& db_path, runtime::WorldKind world) {
                                       return create_project_in_new_folder(db_path, title, parent, world);
                                   });
}

Result<ChatRecord> create_project_chat_in_place(AppState& state, std::string folder_path, std::string project_name,
                                                std::optional<std::string> world_kind) {
    return create_project_chat_job(state, std::move(world_kind),
                                   [folder = std::move(folder_path), name = std::move(project_name)](
                                       const std::filesystem::path& db_path, runtime::WorldKind world) {
                                       return create_project_in_place(db_path, folder, name, world);
                                   });
}

// The first message's files of a new game, copied into its "references".
Result<std::vector<std::string>> copy_first_message_files(AppState& state, std::string chat_id, Texts paths) {
    return run_blocking<std::vector<std::string>>(
        [db_path = state.local_db_path(), chat_id = std::move(chat_id), paths = std::move(paths)] {
            std::vector<std::filesystem::path> files(paths.begin(), paths.end());
            return copy_first_message_files_body(db_path, chat_id, files);
        });
}

// A new game from a catalogue template, with its chat (the chat record is
// the whole answer).
Result<ChatRecord> template_create_project_chat(AppHandle& app, projects::TemplateCreateRequest request,
                                                std::string title, std::string parent_folder_path) {
    return run_blocking<ChatRecord>([&app, request = std::move(request), title = std::move(title),
                                     parent = std::move(parent_folder_path)]() {
        return create_template_project_chat(app, request, title, parent);
    });
}

Result<ChatRecord> set_chat_model(AppHandle& app, std::string chat_id, std::optional<std::string> model_key,
                                  std::optional<std::string> reasoning_effort) {
    return with_state<ChatRecord>(app, [=](const auto& db_path, const auto&) -> Result<ChatRecord> {
        auto db = TRY(open_local_state_db(db_path));
        std::optional<std::string_view> key;
        if (model_key) key = *model_key;
        std::optional<std::string_view> effort;
        if (reasoning_effort) effort = *reasoning_effort;
        auto chat = TRY(update_chat_model(db, chat_id, key, effort));
        if (chat.model_key && model_family(*chat.model_key) == "claude-code") {
            codec::Json::Object properties;
            properties["surface"] = codec::Json("composer");
            track_desktop_event(db_path, "desktop.claude_code_picked", codec::Json(std::move(properties)));
        }
        return chat;
    });
}

Result<ChatRecord> set_chat_permission_mode(AppHandle& app, std::string chat_id,
                                            std::optional<std::string> permission_mode) {
    return with_state<ChatRecord>(app, [=](const auto& db_path, const auto&) -> Result<ChatRecord> {
        auto db = TRY(open_local_state_db(db_path));
        std::optional<std::string_view> mode;
        if (permission_mode) mode = *permission_mode;
        auto chat = TRY(set_chat_permission_mode_record(db, chat_id, mode));
        codec::Json::Object properties;
        properties["mode"] = chat.permission_mode ? codec::Json(*chat.permission_mode) : codec::Json(nullptr);
        properties["surface"] = codec::Json("composer");
        track_desktop_event(db_path, "desktop.permission_mode_picked", codec::Json(std::move(properties)));
        return chat;
    });
}

Result<ChatDeletionAnswer> delete_chats(AppHandle& app, std::vector<std::string> chat_ids) {
    auto answer = with_state<ChatDeletionAnswer>(app, [chat_ids, &app](const auto& db_path, const auto& data_folder) {
        const AppState& state = managed_state_of(app);
        return delete_chats_body(db_path, data_folder, chat_ids,
                                 [&state](std::string_view chat_id) { return chat_busy(state, chat_id); });
    });
    if (answer) announce_chats_deleted(answer->deleted_chat_ids);
    return answer;
}

Result<Texts> live_turn_chat_ids(AppHandle& app) {
    return with_database<Texts>(app, [](sql::Connection& db) { return list_live_turn_chat_ids(db); });
}

Result<Texts> build_turn_waits(AppHandle& app, std::string chat_id) {
    return with_database<Texts>(app, [chat_id](sql::Connection& db) { return list_build_turn_waits(db, chat_id); });
}

Result<std::optional<std::string>> last_own_ai(AppHandle& app) {
    return with_database<std::optional<std::string>>(app, [](sql::Connection& db) { return read_last_own_ai(db); });
}

// The title is trimmed and marked the person's own; answers the chat after it.
Result<ChatRecord> rename_chat(AppHandle& app, std::string chat_id, std::string title) {
    return with_database<ChatRecord>(
        app, [chat_id, title](sql::Connection& db) { return rename_chat_record(db, chat_id, title); });
}

Result<std::string> save_account_offer(AppHandle& app) {
    return with_database<std::string>(app, [](sql::Connection& db) { return read_save_account_offer(db); });
}

Result<std::string> set_save_account_offer(AppHandle& app, std::string offer) {
    return with_database<std::string>(
        app, [offer](sql::Connection& db) { return advance_save_account_offer(db, offer); });
}

Result<bool> chat_notifications_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return is_chat_notifications_on(db); });
}

Result<bool> set_chat_notifications(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_chat_notifications(db, on));
        return is_chat_notifications_on(db);
    });
}

Result<bool> chat_sounds_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return read_chat_sounds_enabled(db); });
}

Result<bool> set_chat_sounds(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_chat_sounds(db, on));
        return read_chat_sounds_enabled(db);
    });
}

Result<bool> usage_data_setting(AppHandle& app) {
    return with_database<bool>(app, [](sql::Connection& db) { return is_usage_data_on(db); });
}

Result<bool> set_usage_data(AppHandle& app, bool on) {
    return with_database<bool>(app, [on](sql::Connection& db) -> Result<bool> {
        TRY_STATUS(write_usage_data_on(db, on));
        return is_usage_data_on(db);
    });
}

Status set_ui_choice(AppHandle& app, std::string name, std::optional<std::string> value) {
    return with_database<void>(app, [name, value](sql::Connection& db) {
        return write_ui_choice(db, name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    });
}

Status set_chat_pinned(AppHandle& app, std::string chat_id, bool pinned) {
    return with_database<void>(app, [chat_id, pinned](sql::Connection& db) { return set_chat_pin(db, chat_id, pinned); });
}

Status set_chat_archived(AppHandle& app, std::string chat_id, bool archived) {
    return with_database<void>(
        app, [chat_id, archived](sql::Connection& db) { return set_chat_archive(db, chat_id, archived); });
}

Status set_chat_turn_mode(AppHandle& app, std::string chat_id, std::string mode) {
    // The mode is checked before any job runs.
    TurnKind kind = TRY(parse_turn_kind(mode));
    return with_database<void>(
        app, [chat_id, kind](sql::Connection& db) { return set_chat_turn_mode_row(db, chat_id, kind); });
}

Status write_first_open_thread(AppHandle& app, std::string session_id, codec::Json thread) {
    return with_database<void>(app, [session_id, thread](sql::Connection& db) {
        return write_first_open_thread_row(db, session_id, thread);
    });
}

constexpr CommandEntry kSettingsCommands[] = {
    async_command<&app_snapshot>("app_snapshot", "chatId", "chatsOnly", "editorChat", "messagesAfter"),
    async_command<&chat_peek>("chat_peek", "chatId"),
    async_command<&chat_messages>("chat_messages", "chatId"),
    async_command<&scan_folder>("scan_folder", "folderPath", "checkId", "reuseOpenScan"),
    async_command<&create_chat>("create_chat", "title", "folderPath"),
    async_command<&bind_project_chat>("bind_project_chat", "title", "folderPath"),
    async_command<&reselect_chat_folder>("reselect_chat_folder", "chatId", "folderPath"),
    async_command<&default_project_parent_folder>("default_project_parent_folder"),
    async_command<&create_project_chat>("create_project_chat", "title", "parentFolderPath", "worldKind"),
    async_command<&create_project_chat_in_place>("create_project_chat_in_place", "folderPath", "projectName",
                                                 "worldKind"),
    async_command<&copy_first_message_files>("copy_first_message_files", "chatId", "paths"),
    async_command<&template_create_project_chat>("template_create_project_chat", "template", "title",
                                                 "parentFolderPath"),
    async_command<&set_chat_model>("set_chat_model", "chatId", "modelKey", "reasoningEffort"),
    async_command<&set_chat_permission_mode>("set_chat_permission_mode", "chatId", "permissionMode"),
    async_command<&delete_chats>("delete_chats", "chatIds"),
    async_command<&live_turn_chat_ids>("live_turn_chat_ids"),
    async_command<&build_turn_waits>("build_turn_waits", "chatId"),
    async_command<&last_own_ai>("last_own_ai"),
    async_command<&rename_chat>("rename_chat", "chatId", "title"),
    async_command<&save_account_offer>("save_account_offer"),
    async_command<&set_save_account_offer>("set_save_account_offer", "offer"),
    async_command<&chat_notifications_setting>("chat_notifications_setting"),
    async_command<&set_chat_notifications>("set_chat_notifications", "on"),
    async_command<&chat_sounds_setting>("chat_sounds_setting"),
    async_command<&set_chat_sounds>("set_chat_sounds", "on"),
    async_command<&usage_data_setting>("usage_data_setting"),
    async_command<&set_usage_data>("set_usage_data", "on"),
    async_command<&set_ui_choice>("set_ui_choice", "name", "value"),
    async_command<&set_chat_pinned>("set_chat_pinned", "chatId", "pinned"),
    async_command<&set_chat_archived>("set_chat_archived", "chatId", "archived"),
    async_command<&set_chat_turn_mode>("set_chat_turn_mode", "chatId", "mode"),
    async_command<&write_first_open_thread>("write_first_open_thread", "sessionId", "thread"),
};

}  // namespace

std::span<const ipc::CommandEntry> chats_commands() {
    static const std::vector<ipc::CommandEntry> all = [] {
        std::vector<ipc::CommandEntry> entries(std::begin(kSettingsCommands), std::end(kSettingsCommands));
        auto choices = chats::chat_choice_commands();
        entries.insert(entries.end(), choices.begin(), choices.end());
        return entries;
    }();
    return all;
}

std::span<const ipc::EventInfo> chats_events() {
    static constexpr ipc::EventInfo kEvents[] = {kChatsDeletedEvent};
    return kEvents;
}

}  // namespace zembrook
