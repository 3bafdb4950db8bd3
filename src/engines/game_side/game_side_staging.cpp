#include "engines/game_side/game_side_staging.hpp"

#include <string>

#include "engines/game_side/game_side_texts.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/rooted_path.hpp"

namespace zembrook::engines {
namespace {

Status write_if_changed(const ProjectRootHandle& root, std::string_view relative, std::string_view bytes,
                        std::string_view code) {
    if (auto wrote = write_rooted_file_if_changed(root, relative, bytes); !wrote)
        return std::unexpected(std::string(code) + ":" + wrote.error());
    return {};
}

Status make_folder(const ProjectRootHandle& root, std::string_view relative, std::string_view code) {
    if (auto made = create_rooted_directories(root, relative); !made)
        return std::unexpected(std::string(code) + ":" + made.error());
    return {};
}


}  // namespace

std::string builder_extension_text() {
    const std::string library = "\"res://" + std::string(kBuilderLibraryPath) + "\"\n";
    const auto platform_library = [](std::string_view platform) {
        return "\"res://stage_generated/zembrook_builder/bin/libzembrook_builder." + std::string(platform) + "\"\n";
    };
    // The debug entries name the release libraries: the program ships no debug build.
    return "[configuration]\n"
           "entry_symbol = \"zembrook_builder_library_init\"\n"
           "compatibility_minimum = 4.2\n"
           "reloadable = false\n"
           "\n"
           "[libraries]\n"
           "macos.debug = " + platform_library("macos.release.dylib") +
           "macos.release = " + platform_library("macos.release.dylib") +
           "windows.debug.x86_64 = " + platform_library("windows.release.x86_64.dll") +
           "windows.release.x86_64 = " + platform_library("windows.release.x86_64.dll") +
           "linux.debug.x86_64 = " + library + "linux.release.x86_64 = " + library;
}

std::string_view builder_library_bytes() { return game_side_text("builder_native"); }

Status stage_builder_extension(const ProjectRootHandle& root) {
    TRY(make_folder(root, "stage_generated/zembrook_builder/bin", "builder_extension_dir_failed"));
    TRY(write_if_changed(root, kBuilderLibraryPath, game_side_text("builder_native"), "builder_extension_stage_failed"));
    TRY(write_if_changed(root, kBuilderExtensionPath, builder_extension_text(), "builder_extension_stage_failed"));
    TRY(make_folder(root, ".godot", "builder_extension_list_dir_failed"));
    return write_if_changed(root, ".godot/extension_list.cfg", "res://" + std::string(kBuilderExtensionPath) + "\n",
                            "builder_extension_list_stage_failed");
}

Status stage_play_shell(const ProjectRootHandle& root) {
    TRY(make_folder(root, "stage_generated", "play_shell_stage_failed"));
    TRY(write_if_changed(root, "stage_generated/.gdignore", "", "play_shell_stage_failed"));
    return write_if_changed(root, "stage_generated/zembrook_play_shell.gd", game_side_text("play_shell"),
                            "play_shell_stage_failed");
}

Status stage_play_agent_script(const ProjectRootHandle& root) {
    TRY(make_folder(root, "stage_generated/zembrook_play_agent", "play_agent_stage_failed"));
    TRY(write_if_changed(root, "stage_generated/zembrook_play_agent.gd", game_side_text("play_agent"),
                         "play_agent_stage_failed"));
    for (std::string_view file : play_agent_module_files())
        TRY(write_if_changed(root, "stage_generated/zembrook_play_agent/" + std::string(file), game_side_text(file),
                             "play_agent_stage_failed"));
    return {};
}

}  // namespace zembrook::engines
