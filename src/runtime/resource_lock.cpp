#include "runtime/resource_lock.hpp"

#include "codec/record.hpp"

// The generated lock texts, linked in by cmake/embed.cmake.
extern "C" const unsigned char kResourceLock_start[], kResourceLock_end[];
extern "C" const unsigned char kCoordinatorInputLock_start[], kCoordinatorInputLock_end[];

namespace zembrook {

// Optional members are declared `defaulted` over std::optional: absent and
// null both leave them unset, and the positional form may leave them off the
// end, as the lock's reading rules require.

ZEMBROOK_STRICT_RECORD(ResourceTrustStatus,
    required<&R::static_dependency_notice_status>("staticDependencyNoticeStatus"),
    required<&R::blockers>("blockers"));

ZEMBROOK_STRICT_RECORD(LockedFile,
    required<&R::installed_path>("installedPath"),
    required<&R::source_path>("sourcePath"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));

ZEMBROOK_STRICT_RECORD(CoordinatorBundleLock,
    required<&R::installed_path>("installedPath"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"),
    required<&R::version>("version"),
    required<&R::source_url>("sourceUrl"),
    required<&R::revision>("revision"),
    required<&R::spdx>("spdx"),
    required<&R::license_ids>("licenseIds"));

ZEMBROOK_STRICT_RECORD(SourceArchiveLock,
    required<&R::algorithm>("algorithm"),
    required<&R::digest>("digest"),
    required<&R::cache_path>("cachePath"),
    required<&R::installation>("installation"),
    defaulted<&R::member>("member"),
    defaulted<&R::member_bytes>("memberBytes"),
    defaulted<&R::member_sha256>("memberSha256"),
    defaulted<&R::derivation>("derivation"),
    defaulted<&R::member_prefix>("memberPrefix"),
    defaulted<&R::nested_algorithm>("nestedAlgorithm"),
    defaulted<&R::nested_digest>("nestedDigest"),
    defaulted<&R::nested_bytes>("nestedBytes"),
    defaulted<&R::extracted_files>("extractedFiles"),
    defaulted<&R::extracted_bytes>("extractedBytes"),
    defaulted<&R::extracted_max_depth>("extractedMaxDepth"),
    defaulted<&R::extracted_tree_sha256>("extractedTreeSha256"));

ZEMBROOK_STRICT_RECORD(ResourceTreeExecutableLock,
    required<&R::relative_path>("relativePath"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"),
    required<&R::architecture>("architecture"));

ZEMBROOK_STRICT_RECORD(ResourceComponentLock,
    required<&R::id>("id"),
    required<&R::kind>("kind"),
    required<&R::debug_source_path>("debugSourcePath"),
    required<&R::installed_path>("installedPath"),
    required<&R::bytes>("bytes"),
    defaulted<&R::sha256>("sha256"),
    defaulted<&R::debug_bytes>("debugBytes"),
    defaulted<&R::debug_sha256>("debugSha256"),
    defaulted<&R::executable>("executable"),
    required<&R::version>("version"),
    defaulted<&R::architecture>("architecture"),
    required<&R::spdx>("spdx"),
    required<&R::source_url>("sourceUrl"),
    required<&R::revision>("revision"),
    defaulted<&R::source_archive>("sourceArchive"),
    required<&R::license_ids>("licenseIds"),
    defaulted<&R::files>("files"),
    defaulted<&R::max_depth>("maxDepth"),
    defaulted<&R::tree_sha256>("treeSha256"),
    defaulted<&R::executable_relative_path>("executableRelativePath"),
    defaulted<&R::executable_sha256>("executableSha256"),
    defaulted<&R::executables>("executables"));

ZEMBROOK_STRICT_RECORD(ResourceLicenseLock,
    required<&R::id>("id"),
    required<&R::debug_source_path>("debugSourcePath"),
    required<&R::installed_path>("installedPath"),
    required<&R::spdx>("spdx"),
    required<&R::source_url>("sourceUrl"),
    required<&R::revision>("revision"),
    defaulted<&R::upstream_raw_sha256>("upstreamRawSha256"),
    required<&R::normalization>("normalization"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));

ZEMBROOK_STRICT_RECORD(ResourceLock,
    required<&R::schema_version>("schemaVersion"),
    required<&R::platform>("platform"),
    required<&R::architecture>("architecture"),
    required<&R::tree_hash_algorithm>("treeHashAlgorithm"),
    required<&R::trust_status>("trustStatus"),
    required<&R::coordinator_input_lock>("coordinatorInputLock"),
    required<&R::coordinator_bundle>("coordinatorBundle"),
    required<&R::components>("components"),
    required<&R::licenses>("licenses"),
    defaulted<&R::minimum_mac_os>("minimumMacOS"),
    defaulted<&R::minimum_glibc>("minimumGlibc"));

ZEMBROOK_STRICT_RECORD(CoordinatorFileLock,
    required<&R::path>("path"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));

ZEMBROOK_STRICT_RECORD(CoordinatorInstalledFileLock,
    required<&R::installed_path>("installedPath"),
    required<&R::path>("path"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));

ZEMBROOK_STRICT_RECORD(CoordinatorInputLock,
    required<&R::schema_version>("schemaVersion"),
    required<&R::entrypoint>("entrypoint"),
    required<&R::bundle>("bundle"),
    required<&R::builder>("builder"),
    required<&R::packages>("packages"),
    required<&R::inputs>("inputs"),
    required<&R::external_node_builtins>("externalNodeBuiltins"));

Result<ResourceLock> read_resource_lock(std::string_view text) { return codec::read<ResourceLock>(text); }

Result<CoordinatorInputLock> read_coordinator_input_lock(std::string_view text) {
    return codec::read<CoordinatorInputLock>(text);
}

std::string_view builtin_resource_lock_text() {
    return {reinterpret_cast<const char*>(kResourceLock_start),
            static_cast<std::size_t>(kResourceLock_end - kResourceLock_start)};
}

std::string_view builtin_coordinator_input_lock_text() {
    return {reinterpret_cast<const char*>(kCoordinatorInputLock_start),
            static_cast<std::size_t>(kCoordinatorInputLock_end - kCoordinatorInputLock_start)};
}

}  // namespace zembrook
