#include "engines/project_rename.hpp"

#include "base/utf8.hpp"
#include "engines/folder_checks.hpp"
#include "engines/project_settings_run.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

Result<codec::Json> rename_project_config_name_body(const std::filesystem::path& resources_folder,
                                                    std::string_view folder_path, std::string_view name,
                                                    process::CancelQuery cancelled) {
    auto trimmed = std::string(trim_whitespace(name));
    if (trimmed.empty()) return fail("project_name_empty");
    auto written = [&]() -> Result<codec::Json> {
        auto folder = TRY(read_selected_folder_identity(folder_path));
        auto root = TRY(open_project_root(folder.path, UnixFileIdentity{folder.device, folder.inode}));
        codec::Json settings = codec::Json::Object{};
        settings["application/config/name"] = trimmed;
        codec::Json request = codec::Json::Object{};
        request["settings"] = std::move(settings);
        return apply_project_settings(resources_folder, root, std::move(request), std::move(cancelled));
    }();
    if (!written) return fail(mark_project_folder_missing(folder_path, written.error()));
    return written;
}

}  // namespace zembrook::engines
