#include "app/process_entry.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/agent_connection_modes.hpp"
#include "app/agent_launch_client.hpp"
#include "app/application_run.hpp"
#include "app/coordinator_mode.hpp"
#include "installer/installer_helper_mode.hpp"
#include "claude_code/sign_in_page_helper.hpp"

namespace zembrook {

void run_early_modes(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The order matters: the sign-in page helper is chosen by the
    // environment alone, so it comes before every mode chosen by arguments.
    using Mode = EarlyModeResult (*)(std::span<const std::string>);
    constexpr Mode kModes[] = {
        run_installer_helper_mode,
        run_sign_in_page_helper,
        run_coordinator_mode,
        run_agent_connection_modes,
        agent_launch_client,
    };
    for (Mode mode : kModes) {
        EarlyModeResult result = mode(args);
        // std::exit flushes what the mode wrote on standard output.
        if (result.handled) std::exit(result.exit_status);
    }
    run_application(argc, argv);
}

}  // namespace zembrook
