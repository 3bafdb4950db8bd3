#include "attachments/file_dialog.hpp"

#include <future>
#include <memory>

#include "attachments/attachment_kinds.hpp"

namespace zembrook::attachments {

Result<std::vector<std::filesystem::path>> show_file_dialog(AppState& state, FileDialogRequest request) {
    auto* dialogs = state.service<FileDialogs>();
    if (dialogs == nullptr) return fail("file_dialog_unavailable");
    return show_file_dialog(*dialogs, std::move(request));
}

Result<std::vector<std::filesystem::path>> show_file_dialog(FileDialogs& dialogs, FileDialogRequest request) {
    auto answered = std::make_shared<std::promise<Result<std::vector<std::string>>>>();
    auto future = answered->get_future();
    dialogs.show(std::move(request), [answered](Result<std::vector<std::string>> chosen) {
        answered->set_value(std::move(chosen));
    });
    auto chosen = TRY(future.get());
    return std::vector<std::filesystem::path>(chosen.begin(), chosen.end());
}

FileDialogRequest attachment_picker_request(bool images_allowed) {
    auto words = [](std::span<const std::string_view> list) {
        return std::vector<std::string>(list.begin(), list.end());
    };
    FileDialogRequest request;
    request.kind = "files";
    request.title = "Attach files";
    if (images_allowed) {
        auto all = words(picture_extensions());
        auto texts = words(text_extensions());
        all.insert(all.end(), texts.begin(), texts.end());
        request.filters = {{"Images", words(picture_extensions())}, {"Text files", std::move(texts)},
                           {"Attachments", std::move(all)}};
    } else {
        request.filters = {{"Text files", words(text_extensions())}};
    }
    return request;
}

}  // namespace zembrook::attachments
