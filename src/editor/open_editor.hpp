#pragma once
// The hosted editor's records other subsystems read, in the least form
// they have until the editor host is built here: no embedded editor is
// ever open, no editor process is registered for a project, and the
// debugger's error list is answered as the editor gave it.

#include <cstdint>
#include <optional>
#include <string>

#include "codec/json.hpp"

namespace zembrook::editor {

struct OpenEditorProject {
    std::string project_folder;
    std::string chat_id;  // the chat the editor was opened for
};

// The open embedded editor; today always none.
std::optional<OpenEditorProject> get_open_editor_project();

// The project folder the program launched the editor process `pid` for;
// today always none.
std::optional<std::string> get_editor_host_text_for_pid(std::uint32_t pid);

// The editor's error list for the page; today its entries as given.
codec::Json summarize_editor_errors(codec::Json errors);

}  // namespace zembrook::editor
