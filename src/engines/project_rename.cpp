#include "engines/project_rename.hpp"

#include "base/utf8.hpp"
#include "engines/folder_checks.hpp"
#include "engines/project_backup.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/metadata.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {

std::string set_project_config_name(std::string_view text, std::string_view name) {
    return set_godot_config_value(text, "application", "config/name", quote_godot_string(name));
}

Result<std::string> rename_project_config_name_body(std::string_view folder_path, std::string_view name) {
    auto trimmed = std::string(trim_whitespace(name));
    if (trimmed.empty()) return fail("project_name_empty");
    auto write = [&]() -> Status {
        auto folder = TRY(read_selected_folder_identity(folder_path));
        auto root = TRY(open_project_root(folder.path, UnixFileIdentity{folder.device, folder.inode}));
        auto before = TRY(read_rooted_file_identity(root, "project.godot"));
        auto bytes = TRY(read_rooted_file(root, "project.godot", kProjectGodotMaxBytes));
        if (!is_valid_utf8(bytes)) return fail("project_engine_project_godot_not_utf8");
        auto expected = UnixFileIdentity{before.device, before.inode};
        return write_rooted_file_atomic(root, "project.godot", set_project_config_name(bytes, trimmed),
                                        AtomicWriteMode::replace_expected(expected));
    }();
    if (!write) return fail(mark_project_folder_missing(folder_path, write.error()));
    return trimmed;
}

}  // namespace zembrook::engines
