#include "storage/storage_service.hpp"

#include "base/app_folders.hpp"
#include "diagnostics/reveal_in_file_manager.hpp"

namespace zembrook {

StorageContext storage_context(const std::filesystem::path& data_folder, const std::filesystem::path& db_path) {
    StorageContext context;
    context.support_folder = data_folder;
    context.database_path = db_path;
    if (auto local_data = app_data_folder()) context.local_data_folder = *local_data;
    if (auto executable = current_exe_path()) context.executable = *executable;
    context.reveal = reveal_in_file_manager;
    return context;
}

}  // namespace zembrook
