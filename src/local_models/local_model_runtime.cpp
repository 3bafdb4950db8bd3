#include "local_models/local_model_runtime.hpp"

#include "base/once_slot.hpp"

namespace zembrook {
namespace {

OnceSlot<LocalModelFolders> g_folders;

}  // namespace

void start_local_model_runtime(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder) {
    // No model server is known yet, so there is nothing for a background
    // thread to watch.
    g_folders.set({resources_folder, data_folder});
}

std::optional<LocalModelFolders> local_model_folders() { return g_folders.get(); }

}  // namespace zembrook
