#pragma once
// The installer's command-line steps. On Linux neither has work to do: both
// end the process with status 4, and the check leaves its outcome for the
// caller in the result file it names.

#include <span>
#include <string>

#include "base/early_mode.hpp"

namespace zembrook {

inline constexpr int kInstallerHelperExitStatus = 4;

EarlyModeResult run_installer_helper_mode(std::span<const std::string> args);

}  // namespace zembrook
