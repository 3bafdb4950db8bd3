#pragma once
// The resource lock: what the program uses from its resources folder, pinned
// file by file (size, SHA-256, provenance). The program carries the lock's
// text inside itself, reads it strictly and never writes it; the build
// produces it from the staged resources (cmake/resource_lock.cmake). Beside
// it, the coordinator input lock records how the coordinator script was made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook {

inline constexpr std::string_view kResourceLockSchema = "zembrook.vava662.installedResources.v1";
inline constexpr std::string_view kCoordinatorInputLockSchema = "zembrook.vava662.coordinatorInputLock.v1";
inline constexpr std::string_view kResourceTreeHashAlgorithm = "ZEMBROOK_VAVA662_RESOURCE_TREE_V1";
inline constexpr std::string_view kCoordinatorBundleVersion = "@zembrook/desktop-coordinator@0.1.0";
// The program's own source repository; cmake/resources.cmake writes the same
// address into the lock.
inline constexpr std::string_view kCoordinatorSourceUrl = "https://git.zembrook.com/zembrook/desktop.git";

struct ResourceTrustStatus {
    std::string static_dependency_notice_status;
    std::vector<std::string> blockers;
};

struct LockedFile {
    std::string installed_path;
    std::string source_path;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct CoordinatorBundleLock {
    std::string installed_path;
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string version;
    std::string source_url;
    std::string revision;
    std::string spdx;
    std::vector<std::string> license_ids;
};

struct SourceArchiveLock {
    std::string algorithm;
    std::string digest;
    std::string cache_path;
    std::string installation;
    std::optional<std::string> member;
    std::optional<std::uint64_t> member_bytes;
    std::optional<std::string> member_sha256;
    std::optional<codec::Json> derivation;
    std::optional<std::string> member_prefix;
    std::optional<std::string> nested_algorithm;
    std::optional<std::string> nested_digest;
    std::optional<std::uint64_t> nested_bytes;
    std::optional<std::uint64_t> extracted_files;
    std::optional<std::uint64_t> extracted_bytes;
    std::optional<std::uint64_t> extracted_max_depth;
    std::optional<std::string> extracted_tree_sha256;
};

struct ResourceTreeExecutableLock {
    std::string relative_path;
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string architecture;
};

struct ResourceComponentLock {
    std::string id;
    std::string kind;  // "file" or "tree"
    std::string debug_source_path;
    std::string installed_path;
    std::uint64_t bytes = 0;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> debug_bytes;
    std::optional<std::string> debug_sha256;
    bool executable = false;
    std::string version;
    std::optional<std::string> architecture;
    std::string spdx;
    std::string source_url;
    std::string revision;
    std::optional<SourceArchiveLock> source_archive;
    std::vector<std::string> license_ids;
    std::optional<std::uint64_t> files;
    std::optional<std::uint64_t> max_depth;
    std::optional<std::string> tree_sha256;
    std::optional<std::string> executable_relative_path;
    std::optional<std::string> executable_sha256;
    std::vector<ResourceTreeExecutableLock> executables;
};

struct ResourceLicenseLock {
    std::string id;
    std::string debug_source_path;
    std::string installed_path;
    std::string spdx;
    std::string source_url;
    std::string revision;
    std::optional<std::string> upstream_raw_sha256;
    std::string normalization;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct ResourceLock {
    std::string schema_version;
    std::string platform;
    std::string architecture;
    std::string tree_hash_algorithm;
    ResourceTrustStatus trust_status;
    LockedFile coordinator_input_lock;
    CoordinatorBundleLock coordinator_bundle;
    std::vector<ResourceComponentLock> components;
    std::vector<ResourceLicenseLock> licenses;
    std::optional<std::string> minimum_mac_os;
    std::optional<std::string> minimum_glibc;
};

struct CoordinatorFileLock {
    std::string path;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct CoordinatorInstalledFileLock {
    std::string installed_path;
    std::string path;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct CoordinatorInputLock {
    std::string schema_version;
    CoordinatorFileLock entrypoint;
    CoordinatorInstalledFileLock bundle;
    codec::Json builder;
    std::vector<codec::Json> packages;
    std::vector<codec::Json> inputs;
    std::vector<std::string> external_node_builtins;
};

// Reads a whole text as one lock, strictly: no unknown or repeated member,
// exact types, only white space after it. The error is the reader's message
// with its line and column.
Result<ResourceLock> read_resource_lock(std::string_view text);
Result<CoordinatorInputLock> read_coordinator_input_lock(std::string_view text);

// The lock texts this build carries (see cmake/stage.cmake).
std::string_view builtin_resource_lock_text();
std::string_view builtin_coordinator_input_lock_text();

}  // namespace zembrook
