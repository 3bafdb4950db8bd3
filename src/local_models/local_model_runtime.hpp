#pragma once
// The local-model runtime's start: it remembers its folders (the first value
// stays) and starts no thread, since no model server is known yet. Nothing
// reads the folders yet; the local-model runtime's downloads and server
// will.

#include <filesystem>
#include <optional>

namespace zembrook {

void start_local_model_runtime(const std::filesystem::path& resources_folder, const std::filesystem::path& data_folder);

struct LocalModelFolders {
    std::filesystem::path resources;
    std::filesystem::path data;
};
std::optional<LocalModelFolders> local_model_folders();

}  // namespace zembrook
