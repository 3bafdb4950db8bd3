#pragma once
// A link that invites the person back to a chat with a suggested next step.
// The step is only placed in the chat's composer (held here until the page
// takes it); it is never sent by itself.
//
// Least form: the hosted editor is not built, so the chat's project is not
// opened; the link records its event, holds the step, and logs
// "next_session: editor_not_opened:editor_host_unavailable".

#include <optional>
#include <string>

#include "ipc/app_handle.hpp"

namespace zembrook::editor {

// The body of the thread "next-session-open"; true when the chat's game
// opened in the hosted editor (never today), so the caller brings the chat
// forward otherwise.
bool open_next_session_link(ipc::AppHandle& app, const std::string& chat_id, const std::optional<std::string>& step);

// The step held for a chat's composer, taken once.
std::optional<std::string> take_pending_composer_draft(const std::string& chat_id);

}  // namespace zembrook::editor
