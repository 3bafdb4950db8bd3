#include "installer/installer_helper_mode.hpp"

#include <fstream>
#include <string_view>

#include "base/utf8.hpp"

namespace zembrook {

EarlyModeResult run_installer_helper_mode(std::span<const std::string> args) {
    if (args.size() < 2) return EarlyModeResult::not_handled();
    if (args[1] == "--zembrook-installer-link") return EarlyModeResult::exit_with(kInstallerHelperExitStatus);
    if (args[1] != "--zembrook-installer-check") return EarlyModeResult::not_handled();
    if (args.size() >= 3) {
        constexpr std::string_view kOutcome = "installer_check_windows_only";
        // A failed write changes nothing else: the status is the answer.
        std::ofstream result(args[2], std::ios::binary | std::ios::trunc);
        if (result) result << first_chars(kOutcome, 120);
    }
    return EarlyModeResult::exit_with(kInstallerHelperExitStatus);
}

}  // namespace zembrook
