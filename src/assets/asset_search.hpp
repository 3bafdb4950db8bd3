#pragma once
// The newest asset search of each key: a newer search under the same key
// supersedes an older one, which its body and its cancel command notice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zembrook {

struct AssetSearchTicket {
    std::string key;
    std::uint64_t sequence = 0;
};

// Gives the search the next sequence number and makes it the key's newest.
AssetSearchTicket register_asset_search(std::string key);
// When the search ends, however it ends: forgets the key unless a newer
// search owns it.
void release_asset_search(const AssetSearchTicket& ticket);
// The sequence number of the key's newest search, none when none runs.
std::optional<std::uint64_t> newest_asset_search(std::string_view key);

// $HOME/Zembrook/Assets when HOME is set and absolute; none otherwise.
std::optional<std::filesystem::path> default_assets_folder();

}  // namespace zembrook
