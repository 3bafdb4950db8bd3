#include "assets/asset_search.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace zembrook {

namespace {
std::atomic<std::uint64_t> next_sequence{1};
// Guards `newest`, held only for one map update or lookup.
std::mutex registry_mutex;
std::map<std::string, std::uint64_t, std::less<>> newest;
}  // namespace

AssetSearchTicket register_asset_search(std::string key) {
    std::lock_guard lock(registry_mutex);
    std::uint64_t sequence = next_sequence.fetch_add(1);
    newest.insert_or_assign(key, sequence);
    return AssetSearchTicket{std::move(key), sequence};
}

void release_asset_search(const AssetSearchTicket& ticket) {
    std::lock_guard lock(registry_mutex);
    auto it = newest.find(ticket.key);
    if (it != newest.end() && it->second == ticket.sequence) newest.erase(it);
}

std::optional<std::uint64_t> newest_asset_search(std::string_view key) {
    std::lock_guard lock(registry_mutex);
    auto it = newest.find(key);
    if (it == newest.end()) return std::nullopt;
    return it->second;
}

std::optional<std::filesystem::path> default_assets_folder() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    return std::filesystem::path(home) / "Zembrook" / "Assets";
}

}  // namespace zembrook
