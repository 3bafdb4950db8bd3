#pragma once
// The local-model runtime's start: it learns its folders here.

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
