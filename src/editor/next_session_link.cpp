#include "editor/next_session_link.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include "ipc/app_state.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::editor {
namespace {

std::mutex g_drafts_lock;  // guards g_drafts
std::map<std::string, std::string> g_drafts;

}  // namespace

bool open_next_session_link(ipc::AppHandle& app, const std::string& chat_id, const std::optional<std::string>& step) {
    AppState* state = app.managed_state();
    if (state == nullptr) {
        std::fputs("next_session: link_open_before_startup\n", stderr);
        return false;
    }
    if (step) {
        std::lock_guard lock(g_drafts_lock);
        g_drafts[chat_id] = *step;
    }
    track_desktop_event(state->local_db_path(), "desktop.next_session_notice_opened", codec::Json::Object{});
    std::fputs("next_session: editor_not_opened:editor_host_unavailable\n", stderr);
    return false;
}

std::optional<std::string> take_pending_composer_draft(const std::string& chat_id) {
    std::lock_guard lock(g_drafts_lock);
    auto it = g_drafts.find(chat_id);
    if (it == g_drafts.end()) return std::nullopt;
    std::string step = std::move(it->second);
    g_drafts.erase(it);
    return step;
}

}  // namespace zembrook::editor
