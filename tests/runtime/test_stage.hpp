#pragma once
// A small resources folder with the layout of the staged one (node, the
// coordinator script, the lock copy) and the lock text that pins it, for
// tests that tamper with files: the real stage holds a 100 MB node.

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>
#include <string>

#include <fmt/format.h>

#include "base/hashing.hpp"
#include "runtime/resource_lock.hpp"
#include "runtime/resource_tree.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {

inline const std::string kNodeLicense = "node's licence\n";

// `with_tree` adds a component of kind "tree" (whose folder is not staged);
// `more_components` is added to the lock's components as it is.
inline std::string test_stage_lock(const std::string& node, const std::string& coordinator, bool with_tree = true,
                                   const std::string& more_components = "") {
    std::string_view input_lock = builtin_coordinator_input_lock_text();
    return fmt::format(R"({{
  "schemaVersion": "zembrook.vava662.installedResources.v1",
  "platform": "linux",
  "architecture": "x86_64",
  "minimumGlibc": "2.35",
  "treeHashAlgorithm": "ZEMBROOK_VAVA662_RESOURCE_TREE_V1",
  "trustStatus": {{ "staticDependencyNoticeStatus": "complete", "blockers": [] }},
  "coordinatorInputLock": {{
    "installedPath": "provenance/coordinator-input-lock.json",
    "sourcePath": "generated/coordinator-input-lock.json",
    "bytes": {},
    "sha256": "{}"
  }},
  "coordinatorBundle": {{
    "installedPath": "coordinator/localDesktopCoordinator.mjs",
    "bytes": {},
    "sha256": "{}",
    "version": "@zembrook/desktop-coordinator@0.1.0",
    "sourceUrl": "{}",
    "revision": "sha256:{}",
    "spdx": "LicenseRef-Zembrook-Proprietary",
    "licenseIds": ["zembrook-proprietary"]
  }},
  "components": [
    {{
      "id": "node-executable",
      "kind": "file",
      "debugSourcePath": "stage/runtime/node/bin/node",
      "installedPath": "runtime/node/bin/node",
      "bytes": {},
      "sha256": "{}",
      "executable": true,
      "version": "1.0.0",
      "spdx": "MIT",
      "sourceUrl": "https://nodejs.org/",
      "revision": "v1.0.0",
      "licenseIds": ["node"]
    }}{}{}
  ],
  "licenses": [
    {{
      "id": "node",
      "debugSourcePath": "stage/licenses/node.txt",
      "installedPath": "licenses/node.txt",
      "spdx": "MIT",
      "sourceUrl": "https://nodejs.org/",
      "revision": "v1.0.0",
      "normalization": "none",
      "bytes": {},
      "sha256": "{}"
    }}
  ]
}}
)",
                       input_lock.size(), sha256_hex(input_lock), coordinator.size(), sha256_hex(coordinator),
                       kCoordinatorSourceUrl, sha256_hex(coordinator), node.size(), sha256_hex(node),
                       with_tree ? R"(,
    {
      "id": "a-tree",
      "kind": "tree",
      "debugSourcePath": "stage/tree",
      "installedPath": "tree",
      "bytes": 1,
      "version": "1",
      "spdx": "MIT",
      "sourceUrl": "https://example.com/",
      "revision": "1",
      "licenseIds": ["node"],
      "files": 1,
      "maxDepth": 1,
      "treeSha256": "0000000000000000000000000000000000000000000000000000000000000000",
      "executableRelativePath": "run",
      "executableSha256": "0000000000000000000000000000000000000000000000000000000000000000"
    })"
                                 : "",
                       more_components, kNodeLicense.size(), sha256_hex(kNodeLicense));
}

struct TestStage {
    std::filesystem::path folder;
    std::string lock;
};

inline TestStage make_test_stage(const std::filesystem::path& folder, const std::string& node = "#!/bin/sh\necho node\n",
                                 const std::string& coordinator = "console.log('coordinator');\n") {
    write_file(folder / "runtime/node/bin/node", node);
    write_file(folder / "coordinator/localDesktopCoordinator.mjs", coordinator);
    write_file(folder / "licenses/node.txt", kNodeLicense);
    std::string lock = test_stage_lock(node, coordinator);
    write_file(folder / "resource-lock.json", lock);
    return {folder, lock};
}

// A folder the whole installed-tree check passes: no tree component, and the
// coordinator input lock this build carries beside the lock copy.
inline TestStage make_checked_test_stage(const std::filesystem::path& folder,
                                         const std::string& node = "#!/bin/sh\necho node\n",
                                         const std::string& coordinator = "console.log('coordinator');\n") {
    std::string lock = test_stage_lock(node, coordinator, false);
    write_file(folder / "runtime/node/bin/node", node);
    write_file(folder / "coordinator/localDesktopCoordinator.mjs", coordinator);
    write_file(folder / "licenses/node.txt", kNodeLicense);
    write_file(folder / "provenance/coordinator-input-lock.json", std::string(builtin_coordinator_input_lock_text()));
    write_file(folder / "resource-lock.json", lock);
    return {folder, lock};
}

// A small engine tree: its executable and two files, one a level down.
inline const std::vector<std::pair<std::string, std::string>> kGodotTreeFiles = {
    {"godot", std::string("\x7f" "ELF\x02\x01\x01stand-in engine\n")},
    {"share/README.txt", "engine notes\n"},
    {"share/version.txt", "4.4\n"},
};

// The "godot-app" component pinning `files` at engine/godot/editor, with
// "godot" as its executable.
inline std::string godot_component(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<InventoryEntry> entries;
    std::uint64_t bytes = 0, depth = 0;
    std::string executable_sha;
    for (const auto& [path, content] : files) {
        InventoryEntry entry{path, sha256_hex(content), {}};
        entry.identity.size = content.size();
        entries.push_back(entry);
        bytes += content.size();
        depth = std::max<std::uint64_t>(depth, std::count(path.begin(), path.end(), '/') + 1);
        if (path == "godot") executable_sha = sha256_hex(content);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });
    return fmt::format(R"(,
    {{
      "id": "godot-app",
      "kind": "tree",
      "debugSourcePath": "stage/engine",
      "installedPath": "engine/godot/editor",
      "bytes": {},
      "executable": true,
      "version": "4",
      "spdx": "MIT",
      "sourceUrl": "https://example.com/",
      "revision": "1",
      "licenseIds": ["node"],
      "files": {},
      "maxDepth": {},
      "treeSha256": "{}",
      "executableRelativePath": "godot",
      "executableSha256": "{}"
    }})",
                       bytes, entries.size(), depth, resource_tree_sha256(entries), executable_sha);
}

// A folder the whole check passes that also holds the engine tree.
inline TestStage make_godot_test_stage(const std::filesystem::path& folder) {
    const std::string node = "#!/bin/sh\necho node\n", coordinator = "console.log('coordinator');\n";
    std::string lock = test_stage_lock(node, coordinator, false, godot_component(kGodotTreeFiles));
    write_file(folder / "runtime/node/bin/node", node);
    write_file(folder / "coordinator/localDesktopCoordinator.mjs", coordinator);
    write_file(folder / "licenses/node.txt", kNodeLicense);
    write_file(folder / "provenance/coordinator-input-lock.json", std::string(builtin_coordinator_input_lock_text()));
    for (const auto& [path, content] : kGodotTreeFiles) write_file(folder / "engine/godot/editor" / path, content);
    write_file(folder / "resource-lock.json", lock);
    return {folder, lock};
}

}  // namespace zembrook::test
