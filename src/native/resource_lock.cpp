#include "native/resource_lock.hpp"

#include "codec/record.hpp"

// The generated lock texts, linked in by cmake/embed.cmake.
extern "C" const unsigned char kResourceLock_start[], kResourceLock_end[];
extern "C" const unsigned char kCoordinatorInputLock_start[], kCoordinatorInputLock_end[];

namespace zembrook {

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
    optional_null<&R::member>("member"),
    optional_null<&R::member_bytes>("memberBytes"),
    optional_null<&R::member_sha256>("memberSha256"),
    optional_null<&R::derivation>("derivation"),
    optional_null<&R::member_prefix>("memberPrefix"),
    optional_null<&R::nested_algorithm>("nestedAlgorithm"),
    optional_null<&R::nested_digest>("nestedDigest"),
    optional_null<&R::nested_bytes>("nestedBytes"),
    optional_null<&R::extracted_files>("extractedFiles"),
    optional_null<&R::extracted_bytes>("extractedBytes"),
    optional_null<&R::extracted_max_depth>("extractedMaxDepth"),
    optional_null<&R::extracted_tree_sha256>("extractedTreeSha256"));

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
    optional_null<&R::sha256>("sha256"),
    optional_null<&R::debug_bytes>("debugBytes"),
    optional_null<&R::debug_sha256>("debugSha256"),
    defaulted<&R::executable>("executable"),
    required<&R::version>("version"),
    optional_null<&R::architecture>("architecture"),
    required<&R::spdx>("spdx"),
    required<&R::source_url>("sourceUrl"),
    required<&R::revision>("revision"),
    optional_null<&R::source_archive>("sourceArchive"),
    required<&R::license_ids>("licenseIds"),
    optional_null<&R::files>("files"),
    optional_null<&R::max_depth>("maxDepth"),
    optional_null<&R::tree_sha256>("treeSha256"),
    optional_null<&R::executable_relative_path>("executableRelativePath"),
    optional_null<&R::executable_sha256>("executableSha256"),
    defaulted<&R::executables>("executables"));

ZEMBROOK_STRICT_RECORD(ResourceLicenseLock,
    required<&R::id>("id"),
    required<&R::debug_source_path>("debugSourcePath"),
    required<&R::installed_path>("installedPath"),
    required<&R::spdx>("spdx"),
    required<&R::source_url>("sourceUrl"),
    required<&R::revision>("revision"),
    optional_null<&R::upstream_raw_sha256>("upstreamRawSha256"),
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
    optional_null<&R::minimum_mac_os>("minimumMacOS"),
    optional_null<&R::minimum_glibc>("minimumGlibc"));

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
