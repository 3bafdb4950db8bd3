#include "lifecycle/close_during_turn.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>

#include "base/named_thread.hpp"
#include "director/live_turns.hpp"
#include "director/running_turns.hpp"
#include "ipc/app_state.hpp"
#include "lifecycle/main_window.hpp"
#include "lifecycle/quit.hpp"
#include "play/after_play_flag.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::lifecycle {
namespace {

std::atomic<bool> g_question_pending{false};

std::mutex g_choice_lock;  // guards g_choice
std::string g_choice = "ask";

struct PendingQuestion {
    std::string variant;
    std::uint64_t turns = 1;
};
std::mutex g_pending_lock;  // guards g_pending
std::optional<PendingQuestion> g_pending;

std::mutex g_kept_lock;  // guards g_kept
std::optional<std::set<std::string>> g_kept;

struct BackgroundWindow {
    std::string title;
    std::chrono::steady_clock::time_point since;
};
std::mutex g_background_lock;  // guards g_background
std::optional<BackgroundWindow> g_background;

struct Summary {
    std::size_t n = 0;
    bool all_waiting = false;
    bool any_building = false;
    std::string variant;
    std::uint64_t turns = 1;
    std::uint64_t agents = 0;
};

Summary summarize(const std::vector<director::LiveTurnEntry>& entries) {
    Summary s;
    s.n = entries.size();
    s.all_waiting = s.n > 0 && std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.waiting; });
    s.any_building = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.building; });
    s.variant = s.n == 0 ? "building" : s.all_waiting ? "waiting" : s.any_building ? "building" : "working";
    s.turns = std::max<std::uint64_t>(s.n, 1);
    for (const auto& e : entries) s.agents += e.agents;
    return s;
}

AppState* state_of(ipc::AppHandle& app) { return app.managed_state(); }
MainWindow* window_of(ipc::AppHandle& app) {
    AppState* state = state_of(app);
    return state ? state->service<MainWindow>() : nullptr;
}

void track_dialog(const std::filesystem::path& db, std::string_view choice, std::string_view variant,
                  std::uint64_t turns, bool dont_ask, bool asked) {
    codec::Json p = codec::Json::Object{};
    p["choice"] = std::string(choice);
    p["variant"] = std::string(variant);
    p["turns"] = turns;
    p["dontAsk"] = dont_ask;
    p["asked"] = asked;
    track_desktop_event(db, "desktop.close_during_turn_dialog", p);
}

void track_quit(const std::filesystem::path& db, std::string_view choice, std::optional<bool> waiting) {
    codec::Json p = codec::Json::Object{};
    p["choice"] = std::string(choice);
    if (waiting) p["waitingOnAnswer"] = *waiting;
    track_desktop_event(db, "desktop.quit_during_turn", p);
}

// The events are queued: the exit sequence drains the outbox's queue on its
// own thread, for a bounded time, so the window never waits for them.
void quit_during_turn(ipc::AppHandle& app, std::string_view variant, std::uint64_t turns, bool dont_ask,
                      bool asked) {
    AppState* state = state_of(app);
    if (state == nullptr) return;
    track_dialog(state->local_db_path(), "quit", variant, turns, dont_ask, asked);
    track_quit(state->local_db_path(), "quit", variant == "waiting");
    quitting_during_turn() = true;
    if (auto* window = window_of(app)) window->request_exit(0);
}

void keep_turn_running(ipc::AppHandle& app) {
    if (minimize_main_window_for_turn(app)) return;
    if (auto* window = window_of(app)) (void)window->minimize();
}

void bring_window_forward_for_close(MainWindow* window) {
    if (window != nullptr && window->exists()) window->bring_forward_plainly();
}

std::string turn_message(const std::vector<director::LiveTurnEntry>& entries, const Summary& s) {
    std::string prefix = s.all_waiting ? "" : "still ";
    std::string status = s.all_waiting ? "waiting for your answer"
                         : (s.n == 0 || s.any_building) ? "building your game"
                                                        : "working";
    std::string text;
    if (s.n == 0) text = "Zembrook is " + prefix + status + ".";
    else if (s.n == 1) text = "Zembrook is " + prefix + status + " in \u201c" + entries[0].title + "\u201d.";
    else text = "Zembrook is " + prefix + status + " in " + std::to_string(s.n) + " chats.";
    if (s.agents > 0) {
        text += s.agents == 1 ? " 1 agent is running" : " " + std::to_string(s.agents) + " agents are running";
        auto with_agents = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.agents > 0; });
        if (with_agents == 1) {
            auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.agents > 0; });
            text += " in \u201c" + it->title + "\u201d.";
        } else {
            text += ".";
        }
    }
    text += s.n < 2 ? " Quitting now stops the turn." : " Quitting now stops them.";
    return text;
}

void ask_natively(ipc::AppHandle& app, MainWindow& window, const std::vector<director::LiveTurnEntry>& entries,
                  const Summary& s) {
    std::string keep = s.all_waiting ? "Cancel" : (s.n == 0 || s.any_building) ? "Keep building" : "Keep working";
    MainWindow::Question question{s.n < 2 ? "Stop the turn and quit?" : "Stop the turns and quit?",
                                  turn_message(entries, s), {keep, "Quit"}, true};
    bool all_waiting = s.all_waiting;
    window.ask(std::move(question), [&app, all_waiting](std::optional<std::size_t> pressed) {
        g_question_pending = false;
        AppState* state = state_of(app);
        if (pressed == std::size_t{1}) {
            if (state) track_quit(state->local_db_path(), "quit", all_waiting);
            quitting_during_turn() = true;
            if (auto* w = window_of(app)) w->request_exit(0);
            return;
        }
        // The first button, or a dialog closed without an answer, keeps.
        if (state) track_quit(state->local_db_path(), "kept", all_waiting);
    });
}

void store_standing_choice(const std::filesystem::path& db_path, std::string choice) {
    auto thread = spawn_named_thread("zembrook-close-choice", [db_path, choice] {
        auto db = open_local_state_db(db_path);
        Status written = db ? write_close_during_turn_setting(*db, choice) : Status(fail(db.error()));
        if (!written) std::fprintf(stderr, "close_during_turn_setting_not_kept:%s\n", written.error().c_str());
    });
    if (!thread) std::fprintf(stderr, "close_during_turn_setting_not_kept:%s\n", thread.error().c_str());
}

}  // namespace

std::string standing_close_choice() {
    std::lock_guard lock(g_choice_lock);
    return g_choice;
}

void remember_standing_close_choice(std::string_view choice) {
    std::lock_guard lock(g_choice_lock);
    g_choice = (choice == "keep" || choice == "quit") ? std::string(choice) : "ask";
}

bool minimize_main_window_for_turn(ipc::AppHandle& app) {
    auto* window = window_of(app);
    if (window == nullptr || !window->exists()) return false;
    std::string title = window->title().value_or("Zembrook");
    {
        std::lock_guard lock(g_background_lock);
        if (g_background) return false;
        g_background = BackgroundWindow{title, std::chrono::steady_clock::now()};
    }
    if (!window->minimize()) {
        std::fputs("turn_window_not_minimized:the window could not be minimised\n", stderr);
        std::lock_guard lock(g_background_lock);
        g_background.reset();
        return false;
    }
    window->set_title("Building your game \u2013 Zembrook");
    if (AppState* state = state_of(app)) track_quit(state->local_db_path(), "minimized", std::nullopt);
    return true;
}

void restore_main_window_after_turn(ipc::AppHandle& app) {
    std::optional<BackgroundWindow> was;
    {
        std::lock_guard lock(g_background_lock);
        was = std::exchange(g_background, std::nullopt);
    }
    if (!was) return;
    if (auto* window = window_of(app)) window->set_title(was->title);
}

bool guard_close_during_turn(ipc::AppHandle& app) {
    if (quitting_during_turn()) return false;
    AppState* state = state_of(app);
    if (state == nullptr) return false;
    auto* turns = state->service<director::RunningTurns>();
    // No turn: a local model's download would be asked about here; the
    // download manager is not built, so nothing holds the close.
    if (turns == nullptr || turns->count() == 0) return false;
    if (g_question_pending) return true;
    auto entries = director::live_turn_entries(*turns);
    auto s = summarize(entries);
    auto* window = window_of(app);

    if (after_play()) {
        auto choice = standing_close_choice();
        if (choice == "keep" && s.variant != "waiting") {
            keep_turn_running(app);
            track_dialog(state->local_db_path(), "keep", s.variant, s.turns, false, false);
            return true;
        }
        if (choice == "quit") {
            quit_during_turn(app, s.variant, s.turns, false, false);
            return true;
        }
        g_question_pending = true;
        {
            std::lock_guard lock(g_pending_lock);
            g_pending = PendingQuestion{s.variant, s.turns};
        }
        bring_window_forward_for_close(window);
        ipc::emit(kCloseDuringTurnEvent, CloseDuringTurnQuestion{s.variant, s.turns,
                                                                 s.n == 1 ? std::optional(entries[0].title) : std::nullopt,
                                                                 s.agents, false});
        return true;
    }

    // The native path: the first close during turns never sent away sends
    // the window away; a later one while any of them runs asks.
    auto current = turns->chats();
    std::set<std::string> now(current.begin(), current.end());
    std::set<std::string> kept;
    {
        std::lock_guard lock(g_kept_lock);
        if (g_kept) kept = *g_kept;
    }
    bool shares = std::any_of(now.begin(), now.end(), [&](const auto& id) { return kept.contains(id); });
    if (!s.all_waiting && !shares && minimize_main_window_for_turn(app)) {
        std::lock_guard lock(g_kept_lock);
        g_kept = now;
        return true;
    }
    if (window == nullptr) return false;
    g_question_pending = true;
    bring_window_forward_for_close(window);
    ask_natively(app, *window, entries, s);
    return true;
}

void answer_close_during_turn(ipc::AppHandle& app, const std::string& choice, bool dont_ask) {
    g_question_pending = false;
    std::optional<PendingQuestion> pending;
    {
        std::lock_guard lock(g_pending_lock);
        pending = std::exchange(g_pending, std::nullopt);
    }
    AppState* state = state_of(app);
    if (!pending || state == nullptr) return;
    std::string effective = (choice == "keep" && pending->variant != "waiting") ? "keep"
                            : choice == "quit"                                  ? "quit"
                                                                                : "cancel";
    bool kept_choice = dont_ask && effective != "cancel";
    if (kept_choice) {
        remember_standing_close_choice(effective);
        store_standing_choice(state->local_db_path(), effective);
    }
    if (effective == "keep") {
        keep_turn_running(app);
        track_dialog(state->local_db_path(), "keep", pending->variant, pending->turns, kept_choice, true);
    } else if (effective == "cancel") {
        track_dialog(state->local_db_path(), "cancel", pending->variant, pending->turns, false, true);
    } else {
        quit_during_turn(app, pending->variant, pending->turns, kept_choice, true);
    }
}

void reset_close_question_for_test() {
    g_question_pending = false;
    set_after_play(true);
    quitting_during_turn() = false;
    remember_standing_close_choice("ask");
    {
        std::lock_guard lock(g_pending_lock);
        g_pending.reset();
    }
    {
        std::lock_guard lock(g_kept_lock);
        g_kept.reset();
    }
    std::lock_guard lock(g_background_lock);
    g_background.reset();
}

}  // namespace zembrook::lifecycle

// The codecs of the records close_during_turn.hpp declares.
namespace zembrook::lifecycle {
ZEMBROOK_RECORD_CODEC(CloseDuringTurnQuestion);
}  // namespace zembrook::lifecycle
