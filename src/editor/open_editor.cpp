#include "editor/open_editor.hpp"

namespace zembrook::editor {

std::optional<OpenEditorProject> get_open_editor_project() { return std::nullopt; }

std::optional<std::string> get_editor_host_text_for_pid(std::uint32_t) { return std::nullopt; }

codec::Json summarize_editor_errors(codec::Json errors) { return errors; }

}  // namespace zembrook::editor
