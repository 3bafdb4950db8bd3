#pragma once
// Stand-ins for what the window shell gives the command surface (the
// application handle, the calling webview, AppState over a real data folder),
// and a way to make a call and wait for its one answer.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "codec/json.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_call.hpp"
#include "ipc/dispatcher.hpp"
#include "ipc/invoke.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::ipc::testing {

// Installs the program's command table for this test executable from the
// given areas' commands; the first call in a process wins, as in the program.
inline bool install_commands(std::initializer_list<std::span<const CommandEntry>> families) {
    static std::vector<std::span<const CommandEntry>> kept(families);
    return install_command_table(kept);
}

class TestState final : public AppState {
public:
    explicit TestState(std::filesystem::path data) : data_(std::move(data)) {}
    std::filesystem::path local_db_path() const override { return data_ / "local-state-v1.sqlite3"; }
    std::filesystem::path data_folder() const override { return data_; }
    const ServiceSet& services() const override { return service_set; }

    // The areas' services a test gives its commands.
    ServiceSet service_set;

private:
    std::filesystem::path data_;
};

class TestApp final : public AppHandle {
public:
    AppState* managed_state() override { return state_; }
    void manage(AppState* state) { state_ = state; }

private:
    AppState* state_ = nullptr;
};

class TestWebview final : public Webview, public WebviewWindow {
public:
    TestWebview(AppHandle& app, std::string label, bool window) : app_(app), label_(std::move(label)), window_(window) {}
    std::string_view label() const override { return label_; }
    AppHandle& app() override { return app_; }
    WebviewWindow* as_window() override { return window_ ? this : nullptr; }

private:
    AppHandle& app_;
    std::string label_;
    bool window_;
};

// The answers one call received; more than one is a fault of the dispatcher.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    CommandAnswer last;

    // Waits for the first answer (up to 10 s, scaled) and gives it.
    std::optional<CommandAnswer> wait() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, test::scaled(std::chrono::seconds(10)), [&] { return count > 0; })) return std::nullopt;
        return last;
    }
};

struct Call {
    bool handled = false;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

inline CommandCall make_call(std::string name, Payload payload, std::shared_ptr<Webview> webview,
                             std::shared_ptr<Answers> answers) {
    CommandCall call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.webview = std::move(webview);
    call.resolver = [answers](CommandAnswer a) {
        std::lock_guard lock(answers->mutex);
        ++answers->count;
        answers->last = std::move(a);
        answers->changed.notify_all();
    };
    return call;
}

// A data folder with a managed AppState, and calls from a webview of it.
class Host {
public:
    Host() : state_(dir_.path()) { app_.manage(&state_); }

    TestApp& app() { return app_; }
    TestState& state() { return state_; }
    const test::TempDir& dir() const { return dir_; }
    std::shared_ptr<Webview> webview(std::string label = "main", bool window = true) {
        return std::make_shared<TestWebview>(app_, std::move(label), window);
    }

    // Through the invoke entry, with a JSON payload given as text.
    Call invoke(std::string name, std::string_view payload = "{}", std::string label = "main") {
        return invoke_payload(std::move(name), codec::Json::parse(payload).value(), std::move(label));
    }
    Call invoke_payload(std::string name, Payload payload, std::string label = "main") {
        Call c;
        c.handled = handle_invoke(make_call(std::move(name), std::move(payload), webview(std::move(label)), c.answers));
        return c;
    }
    // Through a given table.
    Call dispatch(const CommandTable& table, std::string name, std::string_view payload = "{}", bool window = true) {
        Call c;
        c.handled = table.dispatch(
            make_call(std::move(name), codec::Json::parse(payload).value(), webview("main", window), c.answers));
        return c;
    }

    // The answer's JSON text, with "error: " before an error value.
    static std::string text_of(Call& c) {
        auto a = c.answers->wait();
        if (!a) return "<no answer>";
        return a->ok ? a->json : "error: " + a->json;
    }

private:
    test::TempDir dir_;
    TestState state_;
    TestApp app_;
};

}  // namespace zembrook::ipc::testing
