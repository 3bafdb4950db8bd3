#include "lifecycle/deep_links.hpp"

#include <cstdio>
#include <mutex>

#include "base/named_thread.hpp"
#include "base/utf8.hpp"
#include "chats/link_checks.hpp"
#include "editor/next_session_link.hpp"
#include "lifecycle/main_window.hpp"
#include "lifecycle/url_query.hpp"
#include "play_packs/play_pack_links.hpp"
#include "process/desktop_open.hpp"
#include "projects/template_source.hpp"

namespace zembrook::lifecycle {
namespace {

// Each slot holds the newest link only; each has its own lock and no store
// holds another.
template <class T>
class HeldSlot {
public:
    void hold(T value) {
        std::lock_guard lock(lock_);
        value_ = std::move(value);
    }
    std::optional<T> take() {
        std::lock_guard lock(lock_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex lock_;  // guards value_
    std::optional<T> value_;
};

HeldSlot<std::string> g_browser_handoff;
HeldSlot<std::string> g_research;
HeldSlot<OpenProjectLink> g_open_project;

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool is_token(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

void bring_window_forward_for_link(MainWindow* window) {
    if (window != nullptr && window->exists()) window->bring_forward_plainly();
}

void open_play_link_page(const std::string& address) {
    if (auto opened = open_in_default_browser(address); !opened)
        log_line("play_pack: play_link_page_open_failed error=" + opened.error());
}

void route_play_pack(std::string_view link) {
    std::string_view lead = link.substr(link.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos
                                            ? link.size()
                                            : link.find_first_not_of(" \t\r\n\f\v"));
    if (lead.size() < 11 || !lead.starts_with("zembrook://")) return;
    auto id = play_packs::parse_play_pack_link(link);
    if (!id) return;
    std::string address = std::string(kCloudWebAddress) + "/play/" + *id;
    log_line("play_pack: play_link_to_page pack=" + *id);
    auto thread = spawn_named_thread("play-link-page", [address] { open_play_link_page(address); });
    if (!thread) log_line("play_pack: play_link_page_thread_failed error=" + thread.error());
}

void route_playtest(ipc::AppHandle& app, std::string_view link) {
    auto playtest = play_packs::parse_playtest_link(link);
    if (!playtest) return;
    log_line("playtest: link_opened pack=" + playtest->pack_id + " from=" + playtest->from.value_or("none"));
    auto thread = spawn_named_thread("playtest-open", [&app, pack = playtest->pack_id] {
        play_packs::open_playtest_from_link(app, pack);
    });
    if (!thread) log_line("playtest: link_open_thread_failed error=" + thread.error());
}

void route_browser_handoff(MainWindow* window, std::string_view link) {
    auto id = parse_browser_handoff_link(link);
    if (!id) return;
    g_browser_handoff.hold(*id);
    log_line("browser_handoff: link_held");
    ipc::emit(kBrowserHandoffLinkEvent, codec::Json::Object{});
    bring_window_forward_for_link(window);
}

void route_research(MainWindow* window, std::string_view link) {
    std::string_view trimmed = trim_whitespace(link);
    constexpr std::string_view kPrefix = "zembrook://research/";
    if (trimmed.size() < 20 || !trimmed.starts_with(kPrefix)) return;
    std::string_view id = trimmed.substr(kPrefix.size());
    id = trim_whitespace(id.substr(0, id.find_first_of("#/?")));
    if (!is_token(id, 32, 64)) return;
    g_research.hold(std::string(id));
    ipc::emit(kResearchLinkEvent, codec::Json::Object{});
    bring_window_forward_for_link(window);
}

void route_open_project(MainWindow* window, std::string_view link) {
    auto parts = split_link(trim_whitespace(link));
    if (!parts || parts->scheme != "zembrook" || parts->host != "open-project") return;
    std::optional<std::string> src, code;
    for (auto& [key, value] : query_pairs(parts->query)) {
        if (key == "src" && !src) src = value;
        else if (key == "c" && !code) code = std::string(trim_whitespace(value));
    }
    if (!src) return;
    auto normalised = projects::parse_template_source(*src);
    if (!normalised) return;
    auto creator = chats::normalize_open_project_code(code);
    g_open_project.hold({*normalised, creator});
    ipc::emit(kOpenProjectLinkEvent, codec::Json::Object{});
    bring_window_forward_for_link(window);
}

void route_next_session(ipc::AppHandle& app, MainWindow* window, std::string_view link) {
    auto parts = split_link(trim_whitespace(link));
    if (!parts || parts->scheme != "zembrook" || parts->host != "session") return;
    std::optional<std::string> chat, step;
    for (auto& [key, value] : query_pairs(parts->query)) {
        if (key == "chat") chat = value;
        else if (key == "step") step = value;
    }
    if (!chat || !chats::check_next_session_chat_id(*chat)) return;
    if (step) step = chats::clip_next_session_step(*step);
    log_line(std::string("next_session: link_opened step=") + (step ? "true" : "false"));
    auto thread = spawn_named_thread("next-session-open", [&app, window, chat = *chat, step] {
        // Without the editor, the chat comes forward in the main window.
        if (!editor::open_next_session_link(app, chat, step) && app.managed_state() != nullptr)
            open_chat_from_notification(window, chat, false);
    });
    if (!thread) log_line("next_session: link_open_thread_failed error=" + thread.error());
}

}  // namespace

std::optional<std::string> parse_browser_handoff_link(std::string_view link) {
    link = trim_whitespace(link);
    constexpr std::string_view kPrefix = "zembrook://browser/";
    if (!link.starts_with(kPrefix)) return std::nullopt;
    std::string_view id = link.substr(kPrefix.size());
    id = id.substr(0, id.find_first_of("/?#"));
    if (!is_token(id, 1, 128)) return std::nullopt;
    return std::string(id);
}

void handle_deep_link(ipc::AppHandle& app, MainWindow* window, std::string_view link) {
    if (link.size() > kMaxDeepLinkBytes) return;
    route_play_pack(link);
    route_playtest(app, link);
    route_browser_handoff(window, link);
    route_research(window, link);
    route_open_project(window, link);
    route_next_session(app, window, link);
}

std::optional<std::string> take_browser_handoff_link() { return g_browser_handoff.take(); }
std::optional<std::string> take_research_link() { return g_research.take(); }
std::optional<OpenProjectLink> take_open_project_link() { return g_open_project.take(); }

}  // namespace zembrook::lifecycle

// The codecs of the records deep_links.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(OpenProjectLink);
}  // namespace zembrook::lifecycle
