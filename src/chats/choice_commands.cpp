// Each command's file and database work runs as one job on the blocking
// pool; the checks that need no disk run before it.

#include "chats/choice_commands.hpp"

#include <cstdio>

#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "chats/chat_notices.hpp"
#include "chats/external_link.hpp"
#include "chats/link_checks.hpp"
#include "codec/command_replies.hpp"
#include "editor/open_editor.hpp"
#include "editor/view_file.hpp"
#include "ipc/database_jobs.hpp"
#include "process/desktop_open.hpp"
#include "state/settings.hpp"
#include "storage/user_dirs.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::chats {
namespace {

using ipc::AppHandle;
using ipc::with_database;
using codec::NewGamesFolderChoice;

constexpr std::size_t kMaxViewFileBytes = 65'536;
constexpr std::int64_t kSoonestNoticeMs = 30'000;
constexpr std::int64_t kLatestNoticeMs = 5'184'000'000;

Result<bool> chat_notifications_on(sql::Connection& db) {
    return !TRY(setting_present(db, setting_keys::kChatNotificationsOff));
}

std::int64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : ms;
}

// ---- notifications ---------------------------------------------------------

Status notify_chat(AppHandle& app, std::string chat_id, std::string title, std::string body, bool on_screen,
                   std::optional<std::string> kind, std::optional<std::string> play_label) {
    (void)on_screen;  // only where a notifier can tell whether the window is seen
    const bool on = TRY(with_database<bool>(app, [](sql::Connection& db) { return chat_notifications_on(db); }));
    if (!on) return {};
    const auto kept_kind = chat_notification_kind(kind);
    if (!RecentNotifications::shared().is_new(chat_id, chat_notification_text(title, body),
                                              RecentNotifications::Clock::now()))
        return {};
    // Prepared as a notifier would need it; there is none for chat
    // notifications on this desktop.
    (void)chat_notification_play_label(kept_kind, play_label);
    std::fputs("chat_notification_not_shown:chat_notification_unsupported_platform\n", stderr);
    return {};
}

Result<bool> schedule_next_session_notice(AppHandle& app, std::string chat_id, std::int64_t at_utc_ms,
                                          std::string title, std::string body, std::string open_label,
                                          std::string step) {
    TRY(check_next_session_chat_id(chat_id));
    const std::int64_t now = now_ms();
    if (at_utc_ms < now + kSoonestNoticeMs || at_utc_ms > now + kLatestNoticeMs) return fail("next_session_time_invalid");
    const bool on = TRY(with_database<bool>(app, [](sql::Connection& db) { return chat_notifications_on(db); }));
    if (!on) return false;
    // The notice as a scheduler would take it; this desktop offers none, so
    // nothing is kept and nothing fires.
    (void)first_chars(title, 240);
    (void)first_chars(body, 240);
    (void)first_chars(open_label, 40);
    (void)next_session_link(chat_id, step);
    return false;
}

Result<bool> cancel_next_session_notice(AppHandle&, std::string chat_id) {
    TRY(check_next_session_chat_id(chat_id));
    return false;  // no notice can be scheduled here, so none is removed
}

Result<std::optional<std::int64_t>> next_session_notice(AppHandle&, std::string chat_id) {
    TRY(check_next_session_chat_id(chat_id));
    return std::optional<std::int64_t>{};
}

// ---- links -----------------------------------------------------------------

Status open_external_link(std::string url) {
    auto address = TRY(check_external_link(url));
    return ipc::run_blocking<void>([address]() -> Status {
        if (auto opened = open_in_default_browser(address); !opened)
            return fail("external_link_open_failed:" + opened.error());
        return {};
    });
}

// ---- standing choices ------------------------------------------------------

Result<NewGamesFolderChoice> default_games_folder() {
    auto folder = resolve_documents_games_folder();
    if (!folder) return fail("project_parent_unavailable");
    return NewGamesFolderChoice{folder->string(), false};
}

Result<NewGamesFolderChoice> new_games_folder_setting(AppHandle& app) {
    return with_database<NewGamesFolderChoice>(app, [](sql::Connection& db) -> Result<NewGamesFolderChoice> {
        if (auto stored = TRY(read_new_games_folder_setting(db))) return NewGamesFolderChoice{*stored, true};
        return default_games_folder();
    });
}

Result<NewGamesFolderChoice> set_new_games_folder(AppHandle& app, std::optional<std::string> folder) {
    return with_database<NewGamesFolderChoice>(app, [folder](sql::Connection& db) -> Result<NewGamesFolderChoice> {
        const std::string trimmed(folder ? trim_whitespace(*folder) : std::string_view{});
        if (trimmed.empty()) {
            TRY_STATUS(write_new_games_folder_setting(db, std::nullopt));
            return default_games_folder();
        }
        std::error_code error;
        if (!trimmed.starts_with('/') || !std::filesystem::is_directory(trimmed, error))
            return fail("new_games_folder_not_a_folder");
        TRY_STATUS(write_new_games_folder_setting(db, trimmed));
        return NewGamesFolderChoice{trimmed, true};
    });
}

std::string read_view_file_text(const std::filesystem::path& file) {
    auto text = read_own_file(file, kMaxViewFileBytes);
    return text && *text ? **text : std::string();
}

Result<std::string> editor_view_setting(AppHandle& app) {
    auto file = editor::editor_view_file_path(ipc::managed_state_of(app).data_folder());
    return ipc::run_blocking<std::string>([file]() -> Result<std::string> {
        return editor::read_view_cfg_name(read_view_file_text(file)).value_or(std::string(editor::kDefaultEditorView));
    });
}

// True when a running hosted editor was told of the new view.
Result<bool> set_editor_view(AppHandle& app, std::string view) {
    if (!editor::is_editor_view(view)) return fail("editor_view_invalid");
    AppState& state = ipc::managed_state_of(app);
    return ipc::run_blocking<bool>([view, data = state.data_folder(), db = state.local_db_path()]() -> Result<bool> {
        const auto file = editor::editor_view_file_path(data);
        if (auto made = create_own_folder(file.parent_path()); !made) return fail("editor_view_not_kept:" + made.error());
        const std::string text = editor::set_view_cfg_name(read_view_file_text(file), view);
        if (auto written = write_own_file(file, text); !written) return fail("editor_view_not_kept:" + written.error());
        codec::Json properties = codec::Json::Object{};
        properties["view"] = view;
        track_desktop_event(db, "desktop.editor_view_changed", properties);
        if (!editor::get_running_editor_process()) return false;
        codec::Json message = codec::Json::Object{};
        message["setView"] = codec::Json::Object{};
        message["setView"]["view"] = view;
        return static_cast<bool>(editor::send_to_editor_plugin(message.dump()));
    });
}

constexpr ipc::CommandEntry kChoiceCommands[] = {
    ipc::async_command<&notify_chat>("notify_chat", "chatId", "title", "body", "onScreen", "kind", "playLabel"),
    ipc::async_command<&schedule_next_session_notice>("schedule_next_session_notice", "chatId", "atUtcMs", "title",
                                                      "body", "openLabel", "step"),
    ipc::async_command<&cancel_next_session_notice>("cancel_next_session_notice", "chatId"),
    ipc::async_command<&next_session_notice>("next_session_notice", "chatId"),
    ipc::async_command<&open_external_link>("open_external_link", "url"),
    ipc::async_command<&new_games_folder_setting>("new_games_folder_setting"),
    ipc::async_command<&set_new_games_folder>("set_new_games_folder", "folder"),
    ipc::async_command<&editor_view_setting>("editor_view_setting"),
    ipc::async_command<&set_editor_view>("set_editor_view", "view"),
};

}  // namespace

std::span<const ipc::CommandEntry> chat_choice_commands() { return kChoiceCommands; }

}  // namespace zembrook::chats
