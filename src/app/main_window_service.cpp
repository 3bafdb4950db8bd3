#include "app/main_window_service.hpp"

#include "app/activity_markers.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

constexpr std::string_view kMain = lifecycle::kMainWindowLabel;

// Window questions are answered on the main thread; from another thread the
// window's list is not touched and the answer is the safe one.
class ShellMainWindow final : public lifecycle::MainWindow {
public:
    explicit ShellMainWindow(shell::App& app) : app_(app) {}

    bool exists() override { return app_.on_main_thread() ? app_.has_window(kMain) : true; }
    bool visible() override {
        if (!app_.on_main_thread()) return false;
        auto shown = app_.is_visible(kMain);
        return shown && *shown;
    }
    void bring_forward() override {
        app_.post_to_main([&app = app_] {
            ActivityMarker marker("window_brought_forward");
            // Each step fails only when the window has gone: nothing to raise.
            (void)app.unminimize(kMain);
            (void)app.show(kMain);
            (void)app.activate(kMain);
            (void)app.focus(kMain);
            (void)app.set_always_on_top(kMain, true);
            (void)app.set_always_on_top(kMain, false);
            (void)app.focus(kMain);
        });
    }
    void bring_forward_plainly() override {
        app_.post_to_main([&app = app_] {
            (void)app.unminimize(kMain);
            (void)app.show(kMain);
            (void)app.focus(kMain);
        });
    }
    void request_exit(int status) override { app_.exit(status); }

    bool minimize() override { return static_cast<bool>(app_.minimize(kMain)); }
    std::optional<std::string> title() override {
        auto t = app_.title(kMain);
        if (!t) return std::nullopt;
        return *t;
    }
    void set_title(std::string_view title) override { (void)app_.set_title(kMain, title); }
    void ask(Question question, std::function<void(std::optional<std::size_t>)> answer) override {
        shell::MessageDialog dialog;
        dialog.title = std::move(question.title);
        dialog.message = std::move(question.message);
        dialog.buttons = std::move(question.buttons);
        dialog.kind = question.warning ? shell::MessageDialog::Kind::warning : shell::MessageDialog::Kind::info;
        if (app_.has_window(kMain)) dialog.parent_label = std::string(kMain);
        app_.message_dialog_async(std::move(dialog), std::move(answer));
    }

private:
    shell::App& app_;
};

}  // namespace

std::shared_ptr<lifecycle::MainWindow> shell_main_window(shell::App& app) {
    return std::make_shared<ShellMainWindow>(app);
}

}  // namespace zembrook::app
