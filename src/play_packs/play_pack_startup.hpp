#pragma once
// The play-pack client's start-up work (the install hand-off and the shader
// cache seed).

#include <filesystem>

namespace zembrook {

void play_pack_startup(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

}  // namespace zembrook
