#pragma once
// The export template fetch lock: the four template files release exports
// download for the pinned engine build, each pinned by size and SHA-256 in
// its plain and its zstd form, with the provenance of the official packs
// and the makers' own template build. The lock is text built into the
// program; it is decoded and checked anew on every load, and nothing is
// downloaded for a lock that fails.
//
// Every record refuses keys it does not declare, at every level.
//
// The built-in text ("export-template-fetch-lock.json") holds what is known of the
// release: names, addresses, sizes. The digests, the full upstream commit and
// the sizes not yet known are placeholders (zeros ending in a running count,
// or a size of 0) until the mirror publishes its files: every download is
// checked against the lock, so a placeholder can only refuse a file, never
// let one through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

struct ExportTemplateProvenance {
    std::string distribution_url;     // the engine project's ".tpz" pack
    std::string distribution_sha512;  // 128 lower-case hex digits
    std::uint64_t distribution_bytes = 0;
};
ZEMBROOK_STRICT_RECORD(ExportTemplateProvenance,
    required<&R::distribution_url>("distributionUrl"),
    required<&R::distribution_sha512>("distributionSha512"),
    required<&R::distribution_bytes>("distributionBytes"));
ZEMBROOK_RECORD_IN_SOURCE(ExportTemplateProvenance);

struct ExportTemplateCompressedMember {
    std::string fetch_url;  // the member's address and ".zst"
    std::uint64_t bytes = 0;
    std::string sha256;
};
ZEMBROOK_STRICT_RECORD(ExportTemplateCompressedMember,
    required<&R::fetch_url>("fetchUrl"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));
ZEMBROOK_RECORD_IN_SOURCE(ExportTemplateCompressedMember);

struct ExportTemplateFetchMember {
    std::string id;    // names the member in error texts
    std::string file;  // as the engine expects it in its templates folder
    std::uint64_t bytes = 0;
    std::string sha256;
    std::optional<std::string> source_archive_member;  // "templates/<file>" when taken from the pack
    std::optional<std::string> built_by;               // "zembrook" when the makers built it
    std::string fetch_url;
    ExportTemplateCompressedMember zstd;  // the form that is downloaded
};
ZEMBROOK_STRICT_RECORD(ExportTemplateFetchMember,
    required<&R::id>("id"),
    required<&R::file>("file"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"),
    optional_null<&R::source_archive_member>("sourceArchiveMember"),
    optional_null<&R::built_by>("builtBy"),
    required<&R::fetch_url>("fetchUrl"),
    required<&R::zstd>("zstd"));
ZEMBROOK_RECORD_IN_SOURCE(ExportTemplateFetchMember);

struct ExportTemplateFetchMembers {
    ExportTemplateFetchMember macos;
    ExportTemplateFetchMember windows_x86_64;
    ExportTemplateFetchMember windows_x86_64_dotnet;
    ExportTemplateFetchMember windows_x86_64_debug;
};
ZEMBROOK_STRICT_RECORD(ExportTemplateFetchMembers,
    required<&R::macos>("macos"),
    required<&R::windows_x86_64>("windowsX86_64"),
    required<&R::windows_x86_64_dotnet>("windowsX86_64Dotnet"),
    required<&R::windows_x86_64_debug>("windowsX86_64Debug"));
ZEMBROOK_RECORD_IN_SOURCE(ExportTemplateFetchMembers);

struct ZembrookTemplateBuild {
    std::string descriptor;
    std::string macos_descriptor;
    std::string version;          // "4.7.2.stable.zembrook.<short commit>"
    std::string upstream_commit;  // 40 lower-case hex digits
    std::string source_archive_url;
    std::string source_archive_sha256;
    std::string patch_sha256;
    std::string mark_sha256;
};
ZEMBROOK_STRICT_RECORD(ZembrookTemplateBuild,
    required<&R::descriptor>("descriptor"),
    required<&R::macos_descriptor>("macosDescriptor"),
    required<&R::version>("version"),
    required<&R::upstream_commit>("upstreamCommit"),
    required<&R::source_archive_url>("sourceArchiveUrl"),
    required<&R::source_archive_sha256>("sourceArchiveSha256"),
    required<&R::patch_sha256>("patchSha256"),
    required<&R::mark_sha256>("markSha256"));
ZEMBROOK_RECORD_IN_SOURCE(ZembrookTemplateBuild);

struct ExportTemplateFetchLock {
    std::string schema_version;
    std::string godot_version;  // "4.7.2.stable.official.<short commit>"
    ExportTemplateProvenance provenance;
    ExportTemplateProvenance dotnet_provenance;
    ZembrookTemplateBuild zembrook_build;
    std::string origin_prefix;  // the mirror; every member's address starts with it
    ExportTemplateFetchMembers members;
};
ZEMBROOK_STRICT_RECORD(ExportTemplateFetchLock,
    required<&R::schema_version>("schemaVersion"),
    required<&R::godot_version>("godotVersion"),
    required<&R::provenance>("provenance"),
    required<&R::dotnet_provenance>("dotnetProvenance"),
    required<&R::zembrook_build>("zembrookBuild"),
    required<&R::origin_prefix>("originPrefix"),
    required<&R::members>("members"));
ZEMBROOK_RECORD_IN_SOURCE(ExportTemplateFetchLock);

inline constexpr std::string_view kExportTemplateFetchSchema = "zembrook.exportTemplateFetch.v2";
inline constexpr std::string_view kPinnedGodotVersion = "4.7.2.stable.official.ed1daf0bf";

// The lock text built into the program.
std::string_view built_in_export_template_fetch_lock();

// Decodes and checks a lock text: "export_template_fetch_lock_unparseable:"
// and the reader's text, or the first failing check's code (those about one
// member end with ":" and its id). The checks, in order: schema, engine
// build, the makers' build, the mirror, the standard pack's provenance,
// each member (file, size, digest, origin, no official pack address, its
// address on the mirror, its compressed form), that every template is the
// makers' own build, the .NET pack, and that no two members share a digest.
Result<ExportTemplateFetchLock> read_export_template_fetch_lock(std::string_view text);

// The built-in lock, decoded and checked; nothing is kept between loads.
Result<ExportTemplateFetchLock> load_export_template_fetch_lock();

}  // namespace zembrook
