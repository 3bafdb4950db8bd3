#pragma once
// The proof that the director's pinned runtime in a resources folder is
// intact: node and the coordinator script, each checked against the
// resource lock. A proof is made once per folder and kept for the whole
// process; every later use checks again that the proved files are still the
// same files (without reading them again), and proves afresh when not.

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/installed_tree.hpp"

namespace zembrook {

struct DirectorRuntimeProof {
    PinnedComponentFile node;         // the node program to run
    PinnedComponentFile coordinator;  // the script node runs, its first argument
    std::filesystem::path resources_folder;
};

using SharedRuntimeProof = std::shared_ptr<const DirectorRuntimeProof>;

// Any thread may call it; proofs are made one at a time. Blocking: a first
// proof reads and hashes the files.
Result<SharedRuntimeProof> prove_director_runtime(const std::filesystem::path& resources_folder);

// The same against a given lock text instead of the built-in one (folders
// staged for a test). The cache is shared.
Result<SharedRuntimeProof> prove_director_runtime_with_lock(const std::filesystem::path& resources_folder,
                                                            std::string_view lock_text);

// Makes the folder's proof from what a passed installed-tree check proved,
// reading nothing: the check already hashed node and the coordinator, and the
// later uses re-check their identities as for any proof. Replaces a proof
// the cache held for that folder. Errors: those of find_file_component
// (label "node"), "coordinator_lock_identity_mismatch",
// "pinned_<label>_unchecked" when the check did not cover the file.
Result<SharedRuntimeProof> seed_director_runtime_proof(const VerifiedInstalledTree& tree);

// Checks that every file a proof names is still the file that was proved.
Status verify_director_runtime_components(const DirectorRuntimeProof& proof);

}  // namespace zembrook
