#include "engines/startup.hpp"

#include "base/once_slot.hpp"

namespace zembrook::engines {
namespace {

OnceSlot<std::filesystem::path> g_probe_folder;
OnceSlot<std::filesystem::path> g_discovery_folder;

}  // namespace

void remember_engine_probe_folder(const std::filesystem::path& folder) { g_probe_folder.set(folder); }
void remember_engine_discovery_folder(const std::filesystem::path& folder) { g_discovery_folder.set(folder); }
std::optional<std::filesystem::path> engine_probe_folder() { return g_probe_folder.get(); }
std::optional<std::filesystem::path> engine_discovery_folder() { return g_discovery_folder.get(); }

}  // namespace zembrook::engines
