#pragma once
// The main window as the areas reach it (lifecycle::MainWindow), over the
// window shell's application.

#include <memory>

#include "lifecycle/main_window.hpp"

namespace zembrook::shell {
class App;
}

namespace zembrook::app {

std::shared_ptr<lifecycle::MainWindow> shell_main_window(shell::App& app);

}  // namespace zembrook::app
