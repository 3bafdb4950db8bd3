#include "app/file_picker_service.hpp"

#include "lifecycle/main_window.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

// GTK dialogs are made on the main thread: the request is posted there and
// the answer comes back through the callback, which the asking task waits on.
class ShellFilePicker final : public engines::FilePicker {
public:
    explicit ShellFilePicker(shell::App& app) : app_(app) {}

    void choose_file(engines::FileChoice choice,
                     std::function<void(Result<std::optional<std::string>>)> answer) override {
        app_.post_to_main([&app = app_, choice = std::move(choice), answer = std::move(answer)]() mutable {
            shell::FileDialog dialog;
            dialog.mode = shell::FileDialog::Mode::open;
            dialog.title = std::move(choice.title);
            dialog.default_path = std::move(choice.start_folder);
            dialog.filters.emplace_back(std::move(choice.filter_name), std::move(choice.extensions));
            if (app.has_window(lifecycle::kMainWindowLabel)) dialog.parent_label = std::string(lifecycle::kMainWindowLabel);
            app.file_dialog(std::move(dialog), [answer = std::move(answer)](Result<std::vector<std::string>> paths) {
                if (!paths) return answer(std::unexpected(std::move(paths.error())));
                if (paths->empty()) return answer(std::optional<std::string>());
                answer(std::optional<std::string>(std::move(paths->front())));
            });
        });
    }

private:
    shell::App& app_;
};

}  // namespace

std::shared_ptr<engines::FilePicker> shell_file_picker(shell::App& app) {
    return std::make_shared<ShellFilePicker>(app);
}

}  // namespace zembrook::app
