#include "director/external_stage_mcp.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "director/director_runtime_proof.hpp"
#include "director/node_environment.hpp"

namespace zembrook {

std::string run_external_stage_mcp() {
    auto resources = install_resources_folder();
    if (!resources) return resources.error();
    auto data = app_data_folder();
    if (!data) return data.error();
    auto proof = prove_director_runtime(*resources);
    if (!proof) return proof.error();

    // The replacement inherits this environment; nothing else runs in this
    // process any more, so it is changed in place.
    std::filesystem::path descriptor = *data / "stage-capability-turns-v1" / "external" / "authority.json";
    clear_node_code_variables();
    ::setenv("ZEMBROOK_MCP_DESCRIPTOR", descriptor.c_str(), 1);
    ::setenv("NODE_COMPILE_CACHE", (*data / "node-compile-cache").c_str(), 1);

    std::string node = (*proof)->node.path.string();
    std::string coordinator = (*proof)->coordinator.path.string();
    std::string mode = "--external-stage-mcp";
    std::vector<char*> argv = {node.data(), coordinator.data(), mode.data(), nullptr};
    ::execv(node.c_str(), argv.data());
    return "mcp_server_exec_failed:" + last_os_error();
}

}  // namespace zembrook
