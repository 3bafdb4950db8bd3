#include "runtime/stage_lock.hpp"

#include <sys/file.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "path_policy/lock_files.hpp"
#include "path_policy/root_handle.hpp"
#include "runtime/project_dir_name.hpp"

namespace zembrook {
namespace {

std::mutex g_registry_mutex;
std::map<std::string, std::string>& registry() {
    static std::map<std::string, std::string> held;
    return held;
}

bool says_errno(std::string_view text, int errnum) { return os_error_number(text) == errnum; }

// Opens the existing lock file, or makes it when missing; when another
// taker made it first, theirs is opened.
Result<UniqueFd> open_stage_lock_file(const ProjectRootHandle& folder, const std::string& name) {
    auto opened = open_rooted_lock_file(folder, name, false);
    if (!opened && says_errno(opened.error(), ENOENT)) {
        opened = open_rooted_lock_file(folder, name, true);
        if (!opened && says_errno(opened.error(), EEXIST)) opened = open_rooted_lock_file(folder, name, false);
    }
    return opened;
}

}  // namespace

StageLock::~StageLock() { release_stage_lock(*this); }

Result<std::optional<StageLock>> acquire_stage_lock(const std::filesystem::path& stage_locks_folder,
                                                    const FilesystemIdentity& identity, std::string_view holder) {
    if (auto made = create_own_folder(stage_locks_folder); !made)
        return fail("stage_lock_root_failed:" + std::string(own_file_error_reason(made.error())));
    auto folder = open_project_root(stage_locks_folder.string());
    if (!folder) return fail("stage_lock_root_failed:" + folder.error());
    std::string name = format_project_dir_name(identity) + ".lock";
    auto fd = open_stage_lock_file(*folder, name);
    if (!fd) return fail("stage_population_lock_open_failed:" + fd.error());
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK) return std::optional<StageLock>();
        return fail("stage_population_lock_failed:" + os_error_text(err));
    }
    std::filesystem::path path = stage_locks_folder / name;
    {
        std::lock_guard lock(g_registry_mutex);
        registry()[path.string()] = std::string(holder);
    }
    return std::optional<StageLock>(std::in_place, std::move(path), std::move(*fd));
}

void release_stage_lock(StageLock& lock) {
    if (!lock.fd_) return;
    {
        std::lock_guard guard(g_registry_mutex);
        registry().erase(lock.path_.string());
    }
    (void)::flock(lock.fd_.get(), LOCK_UN);
    lock.fd_ = UniqueFd();
}

std::optional<std::string> stage_lock_holder(const std::filesystem::path& lock_file) {
    std::lock_guard lock(g_registry_mutex);
    auto found = registry().find(lock_file.string());
    if (found == registry().end()) return std::nullopt;
    return found->second;
}

}  // namespace zembrook
