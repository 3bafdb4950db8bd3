#include "path_policy/project_folder.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <fmt/format.h>

#include "path_policy/godot_config.hpp"
#include "path_policy/io_hooks.hpp"
#include "path_policy/rooted_errors.hpp"
#include "path_policy/root_handle.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace {

bool exists_no_follow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::expected<void, DirectoryRetryFailure> create_directory_with_retry(std::string_view path, std::string_view parent,
                                                                       std::chrono::nanoseconds deadline) {
    using namespace std::chrono;
    const IoHooks& io = io_hooks();
    const auto start = io.now();
    std::string c_path(path);
    std::string c_parent(parent);
    auto wait = duration_cast<nanoseconds>(milliseconds(20));
    while (true) {
        if (io.mkdir(c_path.c_str(), 0777) == 0) return {};
        int err = errno;
        if (exists_no_follow(c_path)) return {};
        auto elapsed = io.now() - start;
        if (err != ENOENT || elapsed >= deadline || !exists_no_follow(c_parent)) {
            return std::unexpected(DirectoryRetryFailure{err, duration_cast<nanoseconds>(elapsed)});
        }
        io.sleep_for(std::min<nanoseconds>(wait, duration_cast<nanoseconds>(deadline - elapsed)));
        wait = std::min<nanoseconds>(wait * 2, milliseconds(250));
    }
}

std::string mark_project_folder_missing(std::string_view folder, std::string text) {
    constexpr std::string_view kFolderMissing = "project_folder_missing";
    struct stat st {};
    auto c_path = to_c_path(folder);
    if ((c_path && ::lstat(c_path->c_str(), &st) == 0) || text.starts_with(kFolderMissing)) return text;
    return std::string(kFolderMissing) + ":" + text;
}

Result<std::string> resolve_selected_folder_path(std::string_view path) {
    auto canonical = canonical_path(path);
    if (!canonical) return fail(rooted_os_error("selected_folder_unavailable", canonical.error()));
    struct stat st {};
    if (::lstat(canonical->c_str(), &st) != 0) return fail(rooted_os_error("selected_folder_metadata_failed", errno));
    if (!S_ISDIR(st.st_mode)) return fail("selected_folder_is_not_directory");
    if (!is_valid_utf8(*canonical)) return fail("selected_folder_not_utf8");
    return std::move(*canonical);
}

Result<std::string> create_project_folder(std::string_view absolute_path) {
    constexpr auto kDeadline = std::chrono::seconds(12);
    auto c_path = to_c_path(absolute_path);
    if (!c_path) return fail(rooted_os_error("project_parent_unavailable", EINVAL));
    if (!exists_no_follow(*c_path)) {
        auto parent = path_parent(*c_path);
        if (!parent || parent->empty()) return fail("project_parent_unavailable");
        struct stat st {};
        std::string c_parent(*parent);
        if (::lstat(c_parent.c_str(), &st) != 0) return fail(rooted_os_error("project_parent_unavailable", errno));
        auto made = create_directory_with_retry(*c_path, c_parent, kDeadline);
        if (!made) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(made.error().elapsed).count();
            return fail(fmt::format("{} after {} ms", rooted_os_error("project_rooted_create_dir_failed", made.error().errnum),
                                    ms));
        }
    }
    return resolve_selected_folder_path(*c_path);
}

}  // namespace zembrook
