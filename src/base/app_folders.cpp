#include "base/app_folders.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/os_error.hpp"
#include "base/utf8.hpp"

namespace zembrook {
namespace fs = std::filesystem;
namespace {

// The parent of a path with its last component removed; nothing for the
// root or an empty path, which have no parent.
std::optional<fs::path> parent_of(const fs::path& path) {
    if (path.empty() || path == path.root_path()) return std::nullopt;
    fs::path trimmed = path;
    if (!trimmed.has_filename()) trimmed = trimmed.parent_path();  // "a/b/" names "a/b"
    return trimmed.parent_path();
}

std::optional<std::string_view> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

Result<fs::path> current_exe_path() {
    std::vector<char> buffer(4096);
    while (true) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return fail("current_exe_unavailable:" + last_os_error());
        if (static_cast<std::size_t>(n) < buffer.size()) return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

Result<fs::path> resources_folder_of_exe(const fs::path& exe, std::string_view missing_parent_error) {
    auto bin = parent_of(exe);
    if (!bin) return fail(std::string(missing_parent_error));
    auto prefix = parent_of(*bin);
    if (!prefix) return fail(std::string(missing_parent_error));
    return *prefix / "lib" / "Zembrook" / "vava662";
}

Result<fs::path> install_resources_folder() {
    fs::path exe = TRY(current_exe_path());
    return resources_folder_of_exe(exe, "install_folder_unavailable");
}

Result<fs::path> app_data_folder_from(std::optional<std::string_view> xdg_data_home,
                                      std::optional<std::string_view> home) {
    fs::path base;
    if (xdg_data_home && xdg_data_home->starts_with('/')) base = fs::path(*xdg_data_home);
    else if (home && !home->empty()) base = fs::path(*home) / ".local" / "share";
    else return fail("app_data_folder_unavailable");
    return base / kAppIdentifier;
}

Result<fs::path> app_data_folder() { return app_data_folder_from(env_value("XDG_DATA_HOME"), env_value("HOME")); }

std::optional<fs::path> home_folder() {
    auto home = env_value("HOME");
    if (!home || !is_valid_utf8(*home) || trim_whitespace(*home).empty()) return std::nullopt;
    std::string_view text = *home;
    while (text.ends_with('/')) text.remove_suffix(1);
    if (!text.starts_with('/')) return std::nullopt;
    return fs::path(text);
}

std::optional<fs::path> home_documents_folder() {
    auto home = home_folder();
    if (!home) return std::nullopt;
    fs::path documents = *home / "Documents";
    std::error_code ec;
    if (!fs::is_directory(documents, ec)) return std::nullopt;
    return documents;
}

}  // namespace zembrook
