#pragma once
// The asset library's index entries ("index.json", schema
// "zembrook.assetLibraryIndex.v2") and the provenance each entry carries,
// which also travels in the asset publication records. Both records refuse
// keys they do not declare. An entry is written as a value tree, so the index
// file lists its keys in byte order; the provenance's text forms keep
// declaration order and leave out what is none.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook {

struct AssetLibraryProvenance {
    std::optional<std::string> provider;
    std::optional<std::string> provider_model;
    std::optional<std::string> provider_job_id;
    std::optional<std::string> generated_at;
    std::optional<std::string> creator_request;
    std::optional<std::string> source_project_dir;
    friend bool operator==(const AssetLibraryProvenance&, const AssetLibraryProvenance&) = default;
};
ZEMBROOK_STRICT_RECORD(AssetLibraryProvenance,
    optional_omit<&R::provider>("provider"),
    optional_omit<&R::provider_model>("providerModel"),
    optional_omit<&R::provider_job_id>("providerJobId"),
    optional_omit<&R::generated_at>("generatedAt"),
    optional_omit<&R::creator_request>("creatorRequest"),
    optional_omit<&R::source_project_dir>("sourceProjectDir"));
ZEMBROOK_RECORD_IN_SOURCE(AssetLibraryProvenance);

struct AssetLibraryEntry {
    std::string id;            // "asset_" and the digest
    std::string sha256;        // of the asset's bytes
    std::string file_name;
    std::string library_path;  // "objects/<sha256>"
    std::uint64_t bytes = 0;
    std::string added_at;      // RFC 3339
    AssetLibraryProvenance provenance;
    friend bool operator==(const AssetLibraryEntry&, const AssetLibraryEntry&) = default;
};
ZEMBROOK_STRICT_RECORD(AssetLibraryEntry,
    required<&R::id>("id"),
    required<&R::sha256>("sha256"),
    required<&R::file_name>("fileName"),
    required<&R::library_path>("libraryPath"),
    required<&R::bytes>("bytes"),
    required<&R::added_at>("addedAt"),
    required<&R::provenance>("provenance"));
ZEMBROOK_RECORD_IN_SOURCE(AssetLibraryEntry);

// One element of the index's entry list, read and then checked:
// "asset_library_entry_schema_invalid:<reader's text>", then in order
// "asset_library_entry_identity_invalid" (the digest is not 64 lower-case
// hex digits, or the id is not "asset_" and it),
// "asset_library_entry_path_invalid" (not "objects/<sha256>"),
// "asset_library_entry_file_name_invalid" (1 to 80 of ASCII letters,
// digits, "-", "." and "_", and neither "." nor ".."),
// "asset_library_entry_added_at_invalid" (not RFC 3339).
Result<AssetLibraryEntry> read_library_entry(const codec::Json& value);

}  // namespace zembrook
