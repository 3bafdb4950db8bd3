#include "local_models/download_folders.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include "codec/record.hpp"

namespace zembrook {
namespace {

struct PickedFolders {
    std::vector<std::string> folders;
};
ZEMBROOK_RECORD(PickedFolders, required<&R::folders>("folders"));

}  // namespace

std::vector<std::filesystem::path> read_model_download_folders(const std::filesystem::path& support_folder) {
    std::ifstream file(support_folder / "local-models" / "download-folders.json", std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    auto picked = codec::read<PickedFolders>(text.str());
    if (!picked) return {};
    return {picked->folders.begin(), picked->folders.end()};
}

}  // namespace zembrook
