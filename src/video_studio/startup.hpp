#pragma once
// What start-up and exit ask of the video studio: the ".gdignore" marker of
// its folders, and the least of the rest (no video work runs in this build,
// so nothing is resumed or stopped, and no footage is served).

#include <filesystem>
#include <string>
#include <string_view>

namespace zembrook::video_studio {

// Makes sure `folder` holds an empty ".gdignore" file, so a Godot editor
// opened on it never imports the program's files. A failure is written to
// standard error as "gdignore_unwritten:<folder>".
void write_gdignore(const std::filesystem::path& folder);

// The main window gained focus: nothing to resume yet.
void on_main_window_focused();

// At the final exit: no video work to end yet.
void stop_video_studio_at_exit(const std::filesystem::path& db_path);

// The footage scheme: captured video served to the page with range replies.
// No takes are filmed yet, so every address answers 404 "footage_not_found".
struct FootageReply {
    int status = 404;
    std::string content_type = "text/plain";
    std::string body;
};
FootageReply serve_footage_request(std::string_view path);

}  // namespace zembrook::video_studio
