#pragma once
// The Godot engine every Godot process runs unless a project chose its own:
// the lock's "godot-app" tree at "engine/godot/editor" below the resources
// folder. `resolve_pinned_godot` proves the tree and its executable once per
// resources folder and process (hashing the tree, or taking every digest
// from the launch cache), keeps the proved record, and before every later
// use re-checks it by file states alone, so an engine file changed or
// swapped after the proof is refused for the rest of the process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/installed_tree.hpp"

namespace zembrook {

inline constexpr std::string_view kPinnedGodotComponent = "godot-app";

struct PinnedGodot {
    std::filesystem::path executable_path;  // canonical, absolute: what is handed to the system to start
    VerifiedPinnedFile verified_executable;  // below the root, as hashed
    std::filesystem::path resources_root;
    std::string tree_path;  // the component's installedPath
    std::vector<std::pair<std::string, FileIdentity>> tree_entries;  // sorted by path
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t max_depth = 0;
    FileIdentity canonical_identity;  // the executable reached through executable_path
    std::string lock_text;  // the lock it was proved against; empty for the built-in one
};

// A project's own engine, chosen by the person: not pinned, so only its
// identity at the moment it was chosen and checked is kept.
struct DeveloperGodot {
    std::filesystem::path executable_path;
    FileIdentity identity;
};

// What Godot-starting code receives: the pinned engine or a developer one.
struct VerifiedGodot {
    std::variant<std::shared_ptr<const PinnedGodot>, DeveloperGodot> engine;

    const std::filesystem::path& executable_path() const;
    const FileIdentity& executable_identity() const;
};

// Proves the "godot-app" tree and its executable. Errors:
// "pinned_godot_component_missing", "pinned_godot_component_kind_invalid",
// "pinned_godot_executable_path_missing", "pinned_godot_executable_path_invalid",
// the tree snapshot's errors (label "godot_app"), "pinned_godot_app_tree_mismatch",
// "pinned_godot_executable_sha256_missing",
// "pinned_godot_executable_read_failed:<error>", "pinned_godot_executable_..."
// of the file check, "pinned_godot_executable_hardlink_rejected",
// "pinned_godot_executable_canonicalize_failed:<error>",
// "pinned_godot_executable_metadata_failed:<error>",
// "pinned_godot_executable_identity_changed". Saves an attached launch cache.
Result<PinnedGodot> load_pinned_godot(const InstalledResources& installed);

// The proved engine of a resources folder ("/x/vava662" and "/x/vava662/"
// are one), proved on first use in the process and re-checked on every use.
// Concurrent calls wait for each other, the first one through a whole proof.
Result<std::shared_ptr<const PinnedGodot>> resolve_pinned_godot(const std::filesystem::path& resources_root);

// The same for a folder pinned by another lock text (tests); the launch
// cache, when `cache_folder` is given, is used for the first proof.
Result<std::shared_ptr<const PinnedGodot>> resolve_pinned_godot_with_lock(
    const std::filesystem::path& resources_root, std::string_view lock_text,
    const std::optional<std::filesystem::path>& cache_folder = std::nullopt);

// The engine as the start-up proof of the whole folder proved it (every
// tree file hashed or taken from the launch cache), so the first resolution
// in the process re-checks states instead of hashing the engine again.
// Errors as load_pinned_godot's for the component and the executable.
Result<std::shared_ptr<const PinnedGodot>> pinned_godot_from_verified_tree(const VerifiedInstalledTree& tree);

// Adds an engine proved elsewhere (a start that loaded with the launch
// cache) for a folder not cached yet; an already cached folder keeps its
// record.
void remember_pinned_godot(std::shared_ptr<const PinnedGodot> godot);

// The executable of the first engine proved in this process (the .NET root
// choice looks for a runtime beside it), or nothing.
std::optional<std::filesystem::path> first_cached_pinned_godot_path();

// Re-checks a verified engine before use, reading states only. Pinned: the
// folder loads again, the tree's states and paths are the proved ones
// ("pinned_godot_app_tree_changed"), the executable below the root and at
// its canonical path is the proved file ("pinned_godot_executable_open_failed:<error>",
// "pinned_godot_executable_metadata_failed:<error>",
// "pinned_godot_executable_identity_changed"). Developer: the file at the
// path is still the one chosen ("developer_godot_identity_changed",
// "developer_godot_metadata_failed:<error>").
Status verify_pinned_godot_identity(const VerifiedGodot& godot);

// What the process runner takes to start an engine: the path to execute,
// the identity the executed file must have, and the re-check to run just
// before the start.
struct GodotExecutable {
    std::filesystem::path path;
    FileIdentity identity;
    std::function<Status()> reverify;
};
GodotExecutable godot_executable(const VerifiedGodot& godot);

// Refuses a script or an AppImage offered as a developer Godot, from the
// first 16 bytes of the open file: "developer_godot_script" ("#!"),
// "developer_godot_appimage" (ELF with "AI" at bytes 8 and 9), nothing for
// anything else; "developer_godot_unreadable:<error>" when it cannot be read.
Result<std::optional<std::string>> classify_developer_godot_file(int fd);

}  // namespace zembrook
