#include "app/file_dialogs.hpp"

#include "lifecycle/main_window.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

shell::FileDialog::Mode mode_of(const std::string& kind) {
    if (kind == "file") return shell::FileDialog::Mode::open;
    if (kind == "save") return shell::FileDialog::Mode::save;
    if (kind == "folder") return shell::FileDialog::Mode::folder;
    return shell::FileDialog::Mode::open_multiple;
}

class ShellFileDialogs final : public attachments::FileDialogs {
public:
    explicit ShellFileDialogs(shell::App& app) : app_(app) {}

    void show(attachments::FileDialogRequest request,
              std::function<void(Result<std::vector<std::string>>)> answer) override {
        shell::FileDialog dialog;
        dialog.mode = mode_of(request.kind);
        if (request.title) dialog.title = *request.title;
        if (request.start_folder) dialog.default_path = *request.start_folder;
        for (auto& filter : request.filters) dialog.filters.emplace_back(filter.label, filter.extensions);
        dialog.may_create_folders = request.may_create_folders;
        if (request.file_name) dialog.file_name = *request.file_name;
        // GTK is touched on its own thread only.
        app_.post_to_main([&app = app_, dialog = std::move(dialog), answer = std::move(answer)]() mutable {
            if (app.has_window(lifecycle::kMainWindowLabel)) dialog.parent_label = lifecycle::kMainWindowLabel;
            app.file_dialog(std::move(dialog), std::move(answer));
        });
    }

private:
    shell::App& app_;
};

}  // namespace

std::shared_ptr<attachments::FileDialogs> shell_file_dialogs(shell::App& app) {
    return std::make_shared<ShellFileDialogs>(app);
}

}  // namespace zembrook::app
