#include "engines/folder_checks.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "base/os_error.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {
namespace {

// The folder-check registry: check id -> the flag of the command running
// under it. The lock guards the map only; flags are atomics of their own.
std::mutex g_checks_mutex;
std::map<std::string, CancelFlag, std::less<>> g_checks;

}  // namespace

FolderCheck::FolderCheck(std::optional<std::string> id, CancelFlag flag) : id_(std::move(id)), flag_(std::move(flag)) {}

FolderCheck::FolderCheck(FolderCheck&& other) noexcept : id_(std::move(other.id_)), flag_(other.flag_) {
    other.id_.reset();
}

FolderCheck::~FolderCheck() {
    if (!id_) return;
    std::lock_guard lock(g_checks_mutex);
    auto it = g_checks.find(*id_);
    if (it != g_checks.end() && it->second == flag_) g_checks.erase(it);
}

Status FolderCheck::check() const {
    if (cancelled()) return fail(std::string(kFolderCheckCancelled));
    return {};
}

StopCheck FolderCheck::stop_check() const {
    return [flag = flag_]() -> Status {
        if (flag->load(std::memory_order_acquire)) return fail(std::string(kFolderCheckCancelled));
        return {};
    };
}

FolderCheck register_folder_check(std::optional<std::string> id) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    if (id) {
        std::lock_guard lock(g_checks_mutex);
        g_checks[*id] = flag;
    }
    return FolderCheck(std::move(id), std::move(flag));
}

bool cancel_folder_check(std::string_view id) {
    std::lock_guard lock(g_checks_mutex);
    auto it = g_checks.find(id);
    if (it == g_checks.end()) return false;
    it->second->store(true, std::memory_order_release);
    return true;
}

bool folder_check_registered(std::string_view id) {
    std::lock_guard lock(g_checks_mutex);
    return g_checks.find(id) != g_checks.end();
}

Result<SelectedFolder> read_selected_folder_identity(std::string_view path) {
    auto canonical = canonical_path(path);
    if (!canonical) return fail("selected_folder_unavailable:" + os_error_text(canonical.error()));
    struct stat st{};
    if (::stat(canonical->c_str(), &st) != 0) return fail("selected_folder_metadata_failed:" + last_os_error());
    if (!S_ISDIR(st.st_mode)) return fail("selected_folder_is_not_directory");
    return SelectedFolder{*canonical, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace zembrook::engines
