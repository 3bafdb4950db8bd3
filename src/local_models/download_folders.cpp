#include "local_models/download_folders.hpp"

#include <string>

#include "base/own_files.hpp"
#include "codec/record.hpp"

namespace zembrook {
namespace {

struct PickedFolders {
    std::vector<std::string> folders;
};
ZEMBROOK_RECORD(PickedFolders, required<&R::folders>("folders"));

// A list of folder paths the person picked.
constexpr std::size_t kMaxBytes = 1024 * 1024;

}  // namespace

std::vector<std::filesystem::path> read_model_download_folders(const std::filesystem::path& support_folder) {
    auto text = read_own_file(support_folder / "local-models" / "download-folders.json", kMaxBytes);
    if (!text || !*text) return {};
    auto picked = codec::read<PickedFolders>(**text);
    if (!picked) return {};
    return {picked->folders.begin(), picked->folders.end()};
}

}  // namespace zembrook
