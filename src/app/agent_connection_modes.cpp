#include "app/agent_connection_modes.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "director/director_runtime_proof.hpp"
#include "director/external_stage_mcp.hpp"
#include "director/node_environment.hpp"
#include "process/captured_child.hpp"

namespace zembrook {
namespace {

// Asks the coordinator to remove the agent connection; the coordinator
// edits the agents' configurations, this program only reports its answer.
Result<std::string> remove_agent_connection() {
    auto resources = TRY(install_resources_folder());
    auto proof = TRY(prove_director_runtime(resources));
    auto data = TRY(app_data_folder());
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return fail("agent_connection_home_unavailable");

    std::vector<std::string> args = {proof->node.path.string(), proof->coordinator.path.string(),
                                     "--remove-agent-connection", home, (data / "agent-kit").string()};
    // An early mode: this process runs nothing else, and the child inherits
    // its environment.
    clear_node_code_variables();
    auto child = TRY(run_captured_child(proof->node.path, args));
    std::string text(trim_whitespace(utf8_lossy(child.out)));
    if (!child.exited_zero()) {
        if (text.empty()) return fail("agent_connection_remove_failed:" + exit_status_text(child.wait_status));
        return fail(text);
    }
    return text;
}

}  // namespace

EarlyModeResult run_agent_connection_modes(std::span<const std::string> args) {
    if (args.size() < 2) return EarlyModeResult::not_handled();
    const std::string& mode = args[1];
    if (mode == "mcp") {
        if (args.size() > 2) {
            std::fprintf(stderr, "zembrook mcp takes no arguments; got %s\n", utf8_lossy(args[2]).c_str());
            return EarlyModeResult::exit_with(2);
        }
        std::string error = run_external_stage_mcp();
        std::fprintf(stderr, "zembrook_mcp_unavailable:%s\n", error.c_str());
        return EarlyModeResult::exit_with(1);
    }
    if (mode == "--remove-from-path") return EarlyModeResult::exit_with(0);
    if (mode == "--remove-agent-connection") {
        auto removed = remove_agent_connection();
        if (!removed) {
            std::fprintf(stderr, "agent_connection_not_removed:%s\n", removed.error().c_str());
            return EarlyModeResult::exit_with(1);
        }
        std::fprintf(stdout, "%s\n", removed->c_str());
        return EarlyModeResult::exit_with(0);
    }
    return EarlyModeResult::not_handled();
}

}  // namespace zembrook
