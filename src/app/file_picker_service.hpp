#pragma once
// The window shell's open-file dialog as the areas reach it
// (engines::FilePicker).

#include <memory>

#include "engines/unity_imports.hpp"

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

std::shared_ptr<engines::FilePicker> shell_file_picker(shell::App& app);

}  // namespace zembrook::app
