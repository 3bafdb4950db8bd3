#include "editor/open_editor.hpp"

namespace zembrook::editor {

std::optional<OpenEditor> get_open_editor_project() { return std::nullopt; }

Status send_to_editor_plugin(std::string_view) { return fail("editor_not_connected"); }

}  // namespace zembrook::editor
