#pragma once
// A new game made from a catalogue template, with its chat: the archive
// downloaded once per template version into "template-downloads" in the
// data folder (or a verified earlier download reused), a new numbered
// folder made under the parent, the archive unpacked into it, the first
// import run, and the chat written. Progress goes out as
// "template-download-progress" ("download", "unpack", "import"); every
// outcome is recorded as "desktop.template_create_finished".
//
// Two creations share the cache. A process-wide set holds the cache names
// in use (from the cache check until the unpacking ends), and clearing a
// template's old files passes over them, so a "racer" creation never
// deletes the file a running "racer-pro" creation downloads or unpacks. A
// second creation of the same template waits until the first has its
// archive in place (at most kSameTemplateWait).
//
// From the making of the folder on, a failure removes the half-made folder
// whole; the cache folder and its files are the program's own (0700, 0600)
// and are reached through the held cache folder without following links.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "chats/chat_store.hpp"
#include "ipc/app_handle.hpp"
#include "projects/template_request.hpp"

namespace zembrook {

inline constexpr std::chrono::minutes kSameTemplateWait{60};

// The whole flow, on the caller's (blocking) thread, telemetry included.
// Errors: "template_world_kind_invalid", "template_invalid",
// "project_name_invalid", "project_parent_unavailable",
// "template_download_failed: ...", "template_download_corrupt: The template
// did not download intact. Try again.", "template_cancelled: The download
// was cancelled.", the download's, the folder numbering's, the unpacking's
// and the database's texts, each with "; the half-made folder <path> stays:
// <why>" when the folder could not be removed.
Result<ChatRecord> create_template_project_chat(ipc::AppHandle& app, const projects::TemplateCreateRequest& request,
                                                std::string_view title, std::string_view parent_folder_path);

}  // namespace zembrook
