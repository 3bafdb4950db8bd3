#include "engines/project_renderer.hpp"

#include <array>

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
namespace {

constexpr std::array<std::string_view, 3> kRenderers = {"forward_plus", "mobile", "gl_compatibility"};

}  // namespace

Result<std::string> check_project_renderer(std::string_view renderer) {
    std::string_view trimmed = trim_whitespace(renderer);
    for (auto name : kRenderers)
        if (trimmed == name) return std::string(name);
    return fail("project_renderer_unknown: " + std::string(trimmed) +
                " is not one of Godot's renderers (forward_plus, mobile, gl_compatibility).");
}

std::string set_project_rendering_method(std::string_view text, std::string_view renderer) {
    const std::string value = quote_godot_string(renderer);
    // A missing key goes right below the header: the override first, so the
    // method ends up above it, in Godot's own order.
    std::string out = set_godot_config_value(text, "rendering", "renderer/rendering_method.mobile", value);
    return set_godot_config_value(out, "rendering", "renderer/rendering_method", value);
}

Result<std::string> apply_project_renderer(std::string_view folder_path, std::string_view renderer) {
    auto name = TRY(check_project_renderer(renderer));
    auto folder = TRY(read_selected_folder_identity(folder_path));
    auto root = TRY(open_project_root(folder.path, UnixFileIdentity{folder.device, folder.inode}));
    auto before = TRY(read_rooted_file_identity(root, "project.godot"));
    auto bytes = TRY(read_rooted_file(root, "project.godot", kProjectGodotMaxBytes));
    if (!is_valid_utf8(bytes)) return fail("project_engine_project_godot_not_utf8");
    TRY_STATUS(write_rooted_file_atomic(root, "project.godot", set_project_rendering_method(bytes, name),
                                        AtomicWriteMode::replace_expected(UnixFileIdentity{before.device, before.inode})));
    return name;
}

}  // namespace zembrook::engines
