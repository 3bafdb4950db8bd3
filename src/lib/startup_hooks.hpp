#pragma once
// What start-up and exit ask of the command families (chats, director
// commands, the editor host and dock, the asset picker and the video
// studio), in the least form this build needs: the work they govern does not
// exist yet, so a clean-up has nothing to clean.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lib/app_handle.hpp"
#include "lib/app_state.hpp"
#include "native/startup_hooks.hpp"

namespace zembrook {

// Chats: the application handle for the chat module (the first value stays).
void give_chat_app_handle(lib::AppHandle& app);
lib::AppHandle* chat_app_handle();
// Chats: the editor host as the play runtime asks it.
std::shared_ptr<EditorHostObject> editor_host_object(lib::AppHandle& app, AppState& state);
// Chats: the chat subsystem's background worker.
void start_chat_worker(lib::AppHandle& app);

// Chats: removes what the attachment staging area holds from an earlier run.
Status clear_attachment_staging(const std::filesystem::path& data_folder);

// Asset picker: removes staging copies of selected asset references.
Status clear_asset_reference_staging(const std::filesystem::path& data_folder);

// Director commands: records "desktop.app_opened" when it is due.
void note_app_opened(const std::filesystem::path& db_path);
// Director commands: repairs project folders whose renumbering was cut short.
void heal_project_folder_renumbering(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

// Editor host: records this start ("zembrook-last-start").
void start_last_start_thread(const std::filesystem::path& data_folder);
// Editor host: at the final exit, asks the hosted editor to quit.
void quit_editor_host_at_exit();

// Editor dock: asked first when the main window is about to close; true
// holds the close while the page decides whether the chat moves to the dock.
bool ask_chat_move_before_close();

// Video studio: makes sure `folder` holds an empty ".gdignore" file, so a
// Godot editor opened on it never imports the program's files. A failure is
// written to standard error as "gdignore_unwritten:<folder>".
void write_gdignore(const std::filesystem::path& folder);
// Video studio: the main window gained focus.
void on_main_window_focused();
// Video studio: at the final exit, ends running video work.
void stop_video_studio_at_exit(const std::filesystem::path& db_path);

// The footage scheme: captured video served to the page with range replies.
struct FootageReply {
    int status = 404;
    std::string content_type = "text/plain";
    std::string body;
};
FootageReply serve_footage_request(std::string_view path);

}  // namespace zembrook
