#include "director/director_runtime_proof.hpp"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace zembrook {
namespace fs = std::filesystem;
namespace {

// Proofs made in this process, by resources folder. The lock is held for a
// whole proof, so proofs are made one at a time across the program.
struct ProofCache {
    std::mutex lock;
    std::vector<std::pair<fs::path, SharedRuntimeProof>> entries;
};

ProofCache& proof_cache() {
    static ProofCache cache;
    return cache;
}

Result<SharedRuntimeProof> assemble_director_runtime_proof(const InstalledResources& installed) {
    auto node = TRY(verify_pinned_component(installed, "node-executable", "node"));
    auto coordinator = TRY(verify_director_coordinator(installed));
    return std::make_shared<const DirectorRuntimeProof>(
        DirectorRuntimeProof{std::move(node), std::move(coordinator), installed.folder()});
}

Result<PinnedComponentFile> checked_file(const VerifiedInstalledTree& tree, const std::string& installed_path,
                                         std::string_view label) {
    auto found = tree.files.find(installed_path);
    if (found == tree.files.end()) return fail("pinned_" + std::string(label) + "_unchecked");
    return PinnedComponentFile{found->second, tree.folder / installed_path};
}

}  // namespace

Result<SharedRuntimeProof> seed_director_runtime_proof(const VerifiedInstalledTree& tree) {
    const auto* node = TRY(find_file_component(tree.lock, "node-executable", "node"));
    TRY_STATUS(check_coordinator_input_lock_schema());
    auto node_file = TRY(checked_file(tree, node->installed_path, "node"));
    auto coordinator = TRY(checked_file(tree, tree.lock.coordinator_bundle.installed_path, "director_coordinator"));
    auto proof = std::make_shared<const DirectorRuntimeProof>(
        DirectorRuntimeProof{std::move(node_file), std::move(coordinator), tree.folder});
    ProofCache& cache = proof_cache();
    std::lock_guard guard(cache.lock);
    std::erase_if(cache.entries, [&](const auto& entry) { return entry.first == tree.folder; });
    cache.entries.emplace_back(tree.folder, proof);
    return SharedRuntimeProof(proof);
}

Status verify_director_runtime_components(const DirectorRuntimeProof& proof) {
    TRY_STATUS(recheck_pinned_file(proof.node.file, "node"));
    TRY_STATUS(recheck_pinned_file(proof.coordinator.file, "director_coordinator"));
    return {};
}

Result<SharedRuntimeProof> prove_director_runtime(const fs::path& resources_folder) {
    return prove_director_runtime_with_lock(resources_folder, builtin_resource_lock_text());
}

Result<SharedRuntimeProof> prove_director_runtime_with_lock(const fs::path& resources_folder,
                                                            std::string_view lock_text) {
    ProofCache& cache = proof_cache();
    std::lock_guard guard(cache.lock);
    for (const auto& [folder, proof] : cache.entries) {
        if (folder != resources_folder) continue;
        auto check = verify_director_runtime_components(*proof);
        if (check) return proof;
        std::fprintf(stderr, "director_runtime_proved_again_after:%s\n", check.error().c_str());
        std::erase_if(cache.entries, [&](const auto& entry) { return entry.first == resources_folder; });
        break;
    }
    auto installed = TRY(load_installed_resources_with_lock(resources_folder, lock_text));
    auto proof = TRY(assemble_director_runtime_proof(installed));
    TRY_STATUS(verify_director_runtime_components(*proof));
    cache.entries.emplace_back(resources_folder, proof);
    return proof;
}

}  // namespace zembrook
