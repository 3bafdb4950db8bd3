#include "lifecycle/desktop_entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "process/captured_child.hpp"

namespace zembrook::lifecycle {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kIconMaxBytes = 16 * 1024 * 1024;
constexpr std::size_t kEntryMaxBytes = 64 * 1024;
constexpr std::string_view kEntryName = "zembrook-desktop.desktop";
constexpr std::string_view kHandlerName = "zembrook-desktop-handler.desktop";

// The image file when the program runs from one.
std::optional<std::string> image_file(const EnvLookup& env) {
    auto image = env("APPIMAGE");
    if (!image || !image->starts_with('/')) return std::nullopt;
    struct stat st {};
    if (::stat(image->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return image;
}

std::string os_reason(std::string_view own_file_error) {
    // "code:<path>: <os error>" keeps only what follows the path.
    auto at = own_file_error.rfind(": ");
    return std::string(at == std::string_view::npos ? own_file_error : own_file_error.substr(at + 2));
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

Result<std::string> data_home(const EnvLookup& env) {
    if (auto xdg = env("XDG_DATA_HOME"); xdg && xdg->starts_with('/')) return *xdg;
    if (auto home = env("HOME"); home && home->starts_with('/')) return (fs::path(*home) / ".local" / "share").string();
    return fail("home_unset");
}

Result<std::string> desktop_entry_path_text(std::string_view path) {
    if (utf8_lossy(path) != path) return fail("path_not_unicode");
    if (path.find_first_of("\n\r\"$\\`") != std::string_view::npos) return fail("path_needs_escaping");
    return std::string(path);
}

Status write_file_if_changed(const std::string& path, std::string_view bytes) {
    fs::path target(path);
    if (auto current = read_own_file(target, kIconMaxBytes); current && *current && **current == bytes) return {};
    if (!target.has_parent_path() || target.parent_path() == target) return fail("entry_folder_missing");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("entry_folder_failed:" + os_error_text(ec.value()));
    fs::path sibling = target;
    sibling.replace_extension("zembrook-new");
    if (auto written = write_own_file(sibling, bytes); !written)
        return fail("entry_write_failed:" + os_reason(written.error()));
    if (::rename(sibling.c_str(), target.c_str()) != 0) {
        std::string reason = last_os_error();
        ::unlink(sibling.c_str());
        return fail("entry_rename_failed:" + reason);
    }
    return {};
}

std::string desktop_entry_text(std::string_view image, std::string_view icon) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Zembrook\n";
    text += "Comment=Free AI game maker built on Godot\n";
    text += "Exec=\"" + std::string(image) + "\" %U\n";
    text += "Icon=" + std::string(icon) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Development;IDE;\n";
    text += "StartupWMClass=zembrook-desktop\n";
    return text;
}

std::string deep_link_handler_text(std::string_view image) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Zembrook\n";
    text += "Exec=\"" + std::string(image) + "\" %u\n";
    text += "Terminal=false\n";
    text += "NoDisplay=true\n";
    text += "MimeType=x-scheme-handler/zembrook;\n";
    return text;
}

Status write_desktop_entry(const EnvLookup& env) {
    auto image = image_file(env);
    if (!image) return {};
    auto appdir = env("APPDIR");
    if (!appdir) return fail("appdir_unset");
    auto home = TRY(data_home(env));
    auto icon_bytes = read_own_file(fs::path(*appdir) / "zembrook.png", kIconMaxBytes);
    if (!icon_bytes) return fail("icon_unreadable:" + icon_bytes.error());
    if (!*icon_bytes) return fail("icon_unreadable:" + os_error_text(ENOENT));
    std::string icon = (fs::path(home) / "icons/hicolor/1024x1024/apps/zembrook.png").string();
    TRY_STATUS(write_file_if_changed(icon, **icon_bytes));
    auto image_text = TRY(desktop_entry_path_text(*image));
    auto icon_text = TRY(desktop_entry_path_text(icon));
    return write_file_if_changed((fs::path(home) / "applications" / kEntryName).string(),
                                 desktop_entry_text(image_text, icon_text));
}

Status register_deep_link_scheme(const EnvLookup& env) {
    auto image = image_file(env);
    if (!image) return {};
    auto home = TRY(data_home(env));
    auto image_text = TRY(desktop_entry_path_text(*image));
    fs::path handler = fs::path(home) / "applications" / kHandlerName;
    std::string text = deep_link_handler_text(image_text);
    auto current = read_own_file(handler, kEntryMaxBytes);
    bool unchanged = current && *current && **current == text;
    if (unchanged) return {};
    TRY_STATUS(write_file_if_changed(handler.string(), text));
    auto mime = find_in_path("xdg-mime");
    if (!mime) return fail("xdg_mime_missing");
    return start_detached_child(*mime, {"xdg-mime", "default", std::string(kHandlerName), "x-scheme-handler/zembrook"});
}

}  // namespace zembrook::lifecycle
