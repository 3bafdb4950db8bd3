#pragma once
// The application's built-in configuration and the context record the window
// shell is built from. Everything here is constant: no file or environment
// variable is read at run time.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/app_version.hpp"
#include "embedded/asset_store.hpp"
#include "embedded/permissions.hpp"

namespace zembrook::embedded {

inline constexpr std::string_view kProductName = "Zembrook";
inline constexpr std::string_view kAppIdentifier = "com.zembrook.desktop";
inline constexpr std::string_view kDeepLinkScheme = "zembrook";
// The window shell's scheme that serves the interface; the page's origin is
// this scheme with the host "localhost".
inline constexpr std::string_view kAppScheme = "zembrook-app";
inline constexpr std::string_view kAppOrigin = "zembrook-app://localhost";
// The product's web site, where the person downloads the program again.
inline constexpr std::string_view kProductWebsite = "https://zembrook.com";

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct WindowDefinition {
    std::string label;
    bool create_at_start = true;
    std::string url;  // relative to the app scheme's origin
    std::string title;
    Size size;
    std::optional<Size> min_size;
    std::optional<Size> max_size;
    bool center = true;
    bool prevent_overflow = false;
    // The shell applies the size, centring, resizable, maximizable,
    // closable, the first state (full screen or maximized), decorations,
    // always on top, visible and focus at start, and drag_drop. Nothing reads
    // the other flags: they record the configuration, and the shell's windows
    // behave so without being told.
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focus = true, focusable = true;
    bool decorations = true, shadow = true, transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool content_protected = false, skip_taskbar = false;
    // Files dragged onto the window reach the page as the shell's drag
    // events, with their paths and the pointer position.
    bool drag_drop = true;
    // There is no zoom-keys setting: the shell's web views have no zoom keys
    // (WebKitGTK binds none to the keyboard or the wheel, and the shell adds
    // none), which is what this configuration wants.
    bool browser_extensions = false, use_https_scheme = false;
    bool incognito = false, javascript_disabled = false, link_preview = true;
};

struct Url {
    std::string scheme, host;
    std::uint16_t port = 0;
    std::string path;
};

struct AppConfig {
    // identity
    std::string product_name, version, identifier;
    // app settings
    std::vector<WindowDefinition> windows;
    bool with_global_shell_api = false, macos_private_api = false, gtk_app_id_from_identifier = false;
    // security. There is no content-security policy, so there is no setting
    // for one: the app scheme's answers carry none and the asset store's
    // script hashes go unused.
    bool freeze_prototype = false, local_file_scheme = false;
    // build
    std::string frontend_dist;
    Url dev_url;
    // packaging
    std::vector<std::string> icons;
    // plug-in name to its settings as JSON text
    std::map<std::string, std::string> plugin_settings;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors, description, package_name;
};

struct RgbaImage {
    std::span<const std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
    std::uint32_t width = 0, height = 0;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::optional<RgbaImage> app_icon;  // none
    RgbaImage default_window_icon;
    Catalogue permission_catalogue;
    GrantTable grants;
    const AssetStore* assets = nullptr;
};

// Builds the whole record; the same every time.
AppContext build_app_context();

// The version (kAppVersion) as a semantic version (fixed texts; a failure is
// a broken build).
SemVer parse_semver(std::string_view text);

}  // namespace zembrook::embedded
