#pragma once
// The areas' file dialog (attachments::FileDialogs) over the window shell's.

#include <memory>

#include "attachments/file_dialog.hpp"

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

std::shared_ptr<attachments::FileDialogs> shell_file_dialogs(shell::App& app);

}  // namespace zembrook::app
