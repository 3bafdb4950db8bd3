#include "path_policy/panic_record_folder.hpp"

#include <cstdlib>
#include <mutex>

#include "path_policy/root_handle.hpp"

namespace zembrook {
namespace {

// Guards the cell; it is written at most once.
std::mutex g_mutex;
std::optional<std::string> g_folder;

std::optional<std::string> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::string(value);
}

}  // namespace

void init_panic_record_folder(std::string_view application_identifier) {
    std::optional<std::string> base = absolute_env("XDG_DATA_HOME");
    if (!base) {
        auto home = absolute_env("HOME");
        if (!home) return;
        base = join_rooted_path(*home, ".local/share");
    }
    std::lock_guard lock(g_mutex);
    if (!g_folder) g_folder = join_rooted_path(*base, application_identifier);
}

std::optional<std::string> panic_record_folder() {
    std::lock_guard lock(g_mutex);
    return g_folder;
}

}  // namespace zembrook
