#include "bridge/editor_calls.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"

namespace zembrook::bridge {
namespace {

using namespace std::chrono_literals;

std::mutex g_running_game_mutex;  // guards g_running_game_project
std::optional<std::string> g_running_game_project;

codec::Json empty_object() { return codec::Json(codec::Json::Object{}); }

const std::string* text_member(const codec::Json& value, std::string_view key) {
    const codec::Json* member = value.find(key);
    return member ? member->as_string() : nullptr;
}

// "code: message" from a peer's error value, with a default code.
std::string peer_error_text(const codec::Json& value, std::string_view default_code) {
    const std::string* code = text_member(value, "code");
    const std::string* message = text_member(value, "message");
    return (code ? *code : std::string(default_code)) + ": " + (message ? *message : std::string());
}

bool connection_gone(const BridgeError& e) {
    return e.kind == BridgeError::Kind::not_connected || e.kind == BridgeError::Kind::closed;
}

std::vector<std::string> lexical_components(std::string_view path) {
    std::vector<std::string> out;
    std::filesystem::path p{std::string(path)};
    for (const auto& part : p) {
        auto text = part.string();
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

// The editor of this project, checked by its process when the editor host
// knows it; an editor the person started by hand is asked unchecked.
bool editor_on_other_project(const Bridge& bridge, std::string_view project_folder) {
    auto identity = bridge->editor_identity();
    if (!identity) return false;
    auto folder = bridge->host().editor_project_for_pid(identity->pid);
    return folder && !is_same_folder(*folder, project_folder);
}

}  // namespace

void require_not_stopped(const RequestOutcome& outcome) {
    if (outcome.kind != RequestOutcome::Kind::stopped) return;
    std::fprintf(stderr, "a wait nobody stops ends on its answer or its time\n");
    std::abort();
}

void set_running_game_project(std::string folder) {
    std::lock_guard lock(g_running_game_mutex);
    g_running_game_project = std::move(folder);
}

std::optional<std::string> get_running_game_project() {
    std::lock_guard lock(g_running_game_mutex);
    return g_running_game_project;
}

bool is_same_folder(std::string_view a, std::string_view b) {
    if (lexical_components(a) == lexical_components(b) && a.starts_with('/') == b.starts_with('/')) return true;
    std::error_code ea, eb;
    auto ra = std::filesystem::canonical(std::string(a), ea);
    auto rb = std::filesystem::canonical(std::string(b), eb);
    if (ea || eb) return false;
    return lexical_components(ra.string()) == lexical_components(rb.string());
}

std::optional<std::string> read_editor_current_scene(const Bridge& bridge, std::string_view project_folder) {
    if (!bridge || !bridge->editor_connected()) return std::nullopt;
    if (editor_on_other_project(bridge, project_folder)) return std::nullopt;
    auto outcome = bridge->request_editor_plugin(RequestTarget::editor(), "editor.scene.current", empty_object(), 3s);
    require_not_stopped(outcome);
    if (outcome.kind != RequestOutcome::Kind::replied) return std::nullopt;
    const std::string* scene = text_member(outcome.result, "scene");
    if (!scene || scene->empty()) return std::nullopt;
    return *scene;
}

std::optional<codec::Json> ping_game(const Bridge& bridge) {
    if (!bridge || !bridge->game_token_age()) return std::nullopt;
    const auto deadline = bridge->now() + 3s;
    while (!bridge->game_connected()) {
        auto now = bridge->now();
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, 250ms));
    }
    auto limit = std::max<Clock::duration>(deadline - bridge->now(), 1s);
    auto outcome = bridge->request_editor_plugin(RequestTarget::game(), "game.ping", empty_object(), limit);
    require_not_stopped(outcome);
    if (outcome.kind != RequestOutcome::Kind::replied) return std::nullopt;
    codec::Json out = empty_object();
    for (std::string_view key : {"display", "frame"})
        if (const auto* member = outcome.result.find(key)) out[key] = *member;
    if (const codec::Json* frame = out.find("frame"); frame && frame->is_object()) {
        if (const auto* engine = outcome.result.find("engine")) {
            for (std::string_view key : {"videoAdapter", "videoAdapterType"}) {
                const std::string* text = text_member(*engine, key);
                if (!text) continue;
                auto trimmed = trim_whitespace(*text);
                if (!trimmed.empty()) out["frame"][key] = std::string(trimmed);
            }
        }
    }
    if (out.as_object()->empty()) return std::nullopt;
    return out;
}

Result<codec::Json> request_game_capture(const Bridge& bridge, std::string_view method, codec::Json params) {
    if (!bridge) return fail("game_capture_no_game");
    auto outcome = bridge->request_editor_plugin(RequestTarget::game(), method, std::move(params), 10s);
    require_not_stopped(outcome);
    if (outcome.kind == RequestOutcome::Kind::replied) return std::move(outcome.result);
    if (connection_gone(outcome.error)) return fail("game_capture_no_game");
    if (outcome.error.kind == BridgeError::Kind::timed_out) return fail("game_capture_timed_out");
    return fail(peer_error_text(outcome.error.value, "game_capture_failed"));
}

Result<codec::Json> request_running_game(const Bridge& bridge, std::string_view method, codec::Json params,
                                         Clock::duration limit) {
    if (!bridge) return fail("game_not_running: The app's line to the game is not open.");
    if (!bridge->game_connected()) return fail("game_not_running: No game is running. Press Play.");
    if (bridge->editor_debugger_hold())
        return fail("paused_in_debugger: The game is stopped in Godot's debugger. Continue it there.");
    auto outcome = bridge->request_editor_plugin(RequestTarget::game(), method, std::move(params), limit);
    require_not_stopped(outcome);
    if (outcome.kind == RequestOutcome::Kind::replied) return std::move(outcome.result);
    if (connection_gone(outcome.error)) return fail("game_not_running: The game stopped before it answered.");
    if (outcome.error.kind == BridgeError::Kind::timed_out)
        return fail("tune_timed_out: The game did not answer within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s.");
    return fail(peer_error_text(outcome.error.value, "game_refused"));
}

std::optional<std::string> read_editor_edited_scene(const Bridge& bridge, std::string_view chat_id) {
    if (!bridge) return std::nullopt;
    auto open = bridge->host().open_editor();
    if (!open || open->second != chat_id) return std::nullopt;
    if (!bridge->editor_connected()) return std::nullopt;
    auto outcome = bridge->request_editor_plugin(RequestTarget::editor(), "editor.ping", empty_object(), 3s);
    require_not_stopped(outcome);
    if (outcome.kind != RequestOutcome::Kind::replied) {
        std::fprintf(stderr, "editor_open_scene_unanswered:%s\n", outcome.error.log_text().c_str());
        return std::nullopt;
    }
    const std::string* scene = text_member(outcome.result, "editedScene");
    if (!scene) return std::nullopt;
    auto trimmed = trim_whitespace(*scene);
    if (trimmed.size() < 6 || !trimmed.starts_with("res://")) return std::nullopt;
    return std::string(trimmed);
}

std::string editor_context_error_text(const RequestOutcome& failed, std::string_view when_missing) {
    if (connection_gone(failed.error)) return std::string(when_missing);
    if (failed.error.kind == BridgeError::Kind::timed_out) return "editor_context_timed_out";
    const std::string* code = text_member(failed.error.value, "code");
    const std::string* message = text_member(failed.error.value, "message");
    if (code && *code == "no_debugger") return "editor_context_no_debugger";
    if (code && *code == "view_not_showing") return "editor_context_view_not_open";
    return "editor_context_failed: " + (code ? *code : std::string()) + ": " + (message ? *message : std::string());
}

Result<codec::Json> request_editor_context(const Bridge& bridge, std::string_view project_folder,
                                           std::string_view method, codec::Json params) {
    if (!bridge || !bridge->editor_connected()) return fail("editor_context_no_editor");
    if (editor_on_other_project(bridge, project_folder)) return fail("editor_context_editor_on_another_game");
    auto outcome = bridge->request_editor_plugin(RequestTarget::editor(), method, std::move(params), 10s);
    require_not_stopped(outcome);
    if (outcome.kind == RequestOutcome::Kind::replied) return std::move(outcome.result);
    return fail(editor_context_error_text(outcome, "editor_context_no_editor"));
}

Result<codec::Json> capture_game_for_editor_context(const Bridge& bridge, std::string_view project_folder) {
    if (!bridge || !bridge->game_connected()) return fail("editor_context_no_game");
    if (auto running = get_running_game_project(); running && !is_same_folder(*running, project_folder))
        return fail("editor_context_game_is_another_game");
    if (bridge->editor_debugger_hold()) return fail("editor_context_game_paused");
    codec::Json params = empty_object();
    params["format"] = "png";
    params["max_size"] = 1920;
    auto outcome = bridge->request_editor_plugin(RequestTarget::game(), "game.see.screenshot", std::move(params), 10s);
    require_not_stopped(outcome);
    if (outcome.kind == RequestOutcome::Kind::replied) return std::move(outcome.result);
    return fail(editor_context_error_text(outcome, "editor_context_no_game"));
}

Result<codec::Json> request_editor_debugger_errors(const Bridge& bridge, std::string_view project_folder) {
    codec::Json params = empty_object();
    params["most"] = 20;
    return request_editor_context(bridge, project_folder, "editor.context.errors", std::move(params));
}

}  // namespace zembrook::bridge
