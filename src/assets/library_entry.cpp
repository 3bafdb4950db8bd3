#include "assets/library_entry.hpp"

#include <algorithm>

#include "base/hashing.hpp"
#include "state/sort_orders.hpp"

namespace zembrook {
namespace {

bool file_name_allowed(std::string_view name) {
    if (name.empty() || name.size() > 80 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

}  // namespace

Result<AssetLibraryEntry> read_library_entry(const codec::Json& value) {
    auto entry = codec::read_value<AssetLibraryEntry>(value);
    if (!entry) return fail("asset_library_entry_schema_invalid:" + entry.error());
    if (!is_lower_hex(entry->sha256, 64) || entry->id != "asset_" + entry->sha256)
        return fail("asset_library_entry_identity_invalid");
    if (entry->library_path != "objects/" + entry->sha256) return fail("asset_library_entry_path_invalid");
    if (!file_name_allowed(entry->file_name)) return fail("asset_library_entry_file_name_invalid");
    if (!parse_rfc3339_instant(entry->added_at)) return fail("asset_library_entry_added_at_invalid");
    return std::move(*entry);
}

}  // namespace zembrook

// The codecs of the records library_entry.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(AssetLibraryProvenance);
ZEMBROOK_RECORD_CODEC(AssetLibraryEntry);
}  // namespace zembrook
