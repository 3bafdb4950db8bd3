#include "app/coordinator_mode.hpp"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "director/director_runtime_proof.hpp"
#include "director/node_environment.hpp"

namespace zembrook {
namespace {

Result<SharedRuntimeProof> prove_installed_runtime() {
    auto exe = TRY(current_exe_path());
    auto resources = TRY(resources_folder_of_exe(exe, "install_prefix_unavailable"));
    return prove_director_runtime(resources);
}

}  // namespace

EarlyModeResult run_coordinator_mode(std::span<const std::string> args) {
    if (args.size() < 2 || args[1] != "--bundled-coordinator") return EarlyModeResult::not_handled();

    auto proof = prove_installed_runtime();
    if (!proof) {
        std::fprintf(stderr, "bundled_coordinator_unavailable:%s\n", proof.error().c_str());
        return EarlyModeResult::exit_with(1);
    }
    // Nothing else runs in this process any more: node inherits it as it is.
    clear_node_code_variables();
    std::vector<std::string> owned = {(*proof)->node.path.string(), (*proof)->coordinator.path.string()};
    owned.insert(owned.end(), args.begin() + 2, args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(owned[0].c_str(), argv.data());
    std::fprintf(stderr, "bundled_coordinator_exec_failed:%s\n", last_os_error().c_str());
    return EarlyModeResult::exit_with(1);
}

}  // namespace zembrook
