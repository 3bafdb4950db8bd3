#pragma once
// The one way the areas show the native file dialog. The composition root
// places a `FileDialogs` service over the window shell's dialog among the
// area services; `show_file_dialog` waits on its pool thread for the
// person's answer (never call it on the GTK thread).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "ipc/app_state.hpp"

namespace zembrook::attachments {

struct FileDialogFilter {
    std::string label;
    std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
    std::string kind;  // "file", "save", "folder"; anything else several files
    std::vector<FileDialogFilter> filters;
    std::optional<std::string> title;
    std::optional<std::string> start_folder;
    std::optional<std::string> file_name;
    bool may_create_folders = false;
};

class FileDialogs : public ipc::AreaService {
public:
    // Shows the dialog (from any thread); `answer` gets the chosen local
    // paths, none when cancelled, or the dialog's error text.
    virtual void show(FileDialogRequest request, std::function<void(Result<std::vector<std::string>>)> answer) = 0;
};

// Blocks until the person answers. "file_dialog_unavailable" without the service.
Result<std::vector<std::filesystem::path>> show_file_dialog(AppState& state, FileDialogRequest request);
Result<std::vector<std::filesystem::path>> show_file_dialog(FileDialogs& dialogs, FileDialogRequest request);

// The attachment picker's request: "Attach files", its filters by whether
// pictures may be attached.
FileDialogRequest attachment_picker_request(bool images_allowed);

}  // namespace zembrook::attachments
