#include "native/startup_hooks.hpp"

#include "base/once_slot.hpp"

namespace zembrook {
namespace {

OnceSlot<std::filesystem::path> g_probe_folder;
OnceSlot<std::filesystem::path> g_discovery_folder;

}  // namespace

Status recover_operation_processes(const std::filesystem::path&, const std::filesystem::path&) { return {}; }

bool hold_close_for_editor() { return false; }

void remember_engine_probe_folder(const std::filesystem::path& folder) { g_probe_folder.set(folder); }
void remember_engine_discovery_folder(const std::filesystem::path& folder) { g_discovery_folder.set(folder); }
std::optional<std::filesystem::path> engine_probe_folder() { return g_probe_folder.get(); }
std::optional<std::filesystem::path> engine_discovery_folder() { return g_discovery_folder.get(); }

Result<bool> check_asset_retention(const AssetRetentionRecord&) { return false; }

std::shared_ptr<PlayRuntime> new_play_runtime(const std::filesystem::path& data_folder) {
    auto runtime = std::make_shared<PlayRuntime>();
    runtime->data_folder = data_folder;
    return runtime;
}

void install_editor_host(PlayRuntime& runtime, std::shared_ptr<EditorHostObject> host) {
    std::lock_guard guard(runtime.lock);
    runtime.editor_host = std::move(host);
}

}  // namespace zembrook
