#include "runtime/project_dir_name.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zembrook {

std::string format_project_dir_name(const FilesystemIdentity& identity) {
    if (const auto* ux = std::get_if<UnixFileIdentity>(&identity)) {
        return fmt::format("project-{}-{}", ux->device, ux->inode);
    }
    std::string name = "project-" + format_file_identity_key(identity);
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

std::filesystem::path stage_contract_mirror_path(const std::filesystem::path& base, const FilesystemIdentity& identity) {
    return base / "stage-contract-mirror-v1" / format_project_dir_name(identity);
}

Status rebind_stage_contract_mirror(const std::filesystem::path&, const FilesystemIdentity&,
                                    const FilesystemIdentity&) {
    return {};
}

}  // namespace zembrook
