#include "embedded/permissions.hpp"

#include <algorithm>
#include <functional>
#include <set>

namespace zembrook::embedded {
namespace {

struct PluginSpec {
    std::string_view key;
    std::vector<std::string_view> operations;        // ascending
    std::vector<std::string_view> default_members;   // operations, or qualified set references for `core`
};

// The vocabulary of the shell's core plug-ins and the two plug-ins the
// program registers. Default sets list operations; the `core` set lists the
// other default sets.
const std::vector<PluginSpec>& plugin_specs() {
    static const std::vector<PluginSpec> plugins = {
        {"core", {},
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
          "core:tray:default"}},
        {"core:app",
         {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
          "identifier", "name", "remove_data_store", "set_app_theme", "set_dock_visibility",
          kShellVersionOperation, "version"},
         {"version", "name", kShellVersionOperation, "identifier", "bundle_type"}},
        {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
        {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"},
         {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"core:menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
          "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
          "set_text", "text"},
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
          "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
          "set_checked", "set_icon"}},
        {"core:path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
        {"core:resources", {"close"}, {"close"}},
        {"core:tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
          "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
        {"core:webview",
         {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
          "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
          "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
          "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
          "webview_size"},
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"core:window",
         {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
          "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
          "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
          "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
          "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
          "request_user_attention", "scale_factor", "set_always_on_bottom", "set_always_on_top",
          "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
          "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
          "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
          "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
          "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
          "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
          "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces",
          "show", "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize",
          "unminimize"},
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
          "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
          "theme", "is_always_on_top", "internal_toggle_maximize"}},
        {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"get_current"}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}, {"ask", "confirm", "message", "save", "open"}},
    };
    return plugins;
}

std::string permission_suffix(std::string_view operation) {
    std::string out(operation);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// The main window's one capability, in the catalogue's identifiers.
struct CapabilityEntry {
    std::string_view manifest;
    std::string_view identifier;
};
const CapabilityEntry kMainCapability[] = {
    {"core", "default"},
    {"core:window", "allow-close"},
    {"core:window", "allow-minimize"},
    {"core:window", "allow-start-dragging"},
    {"core:window", "allow-toggle-maximize"},
    {"dialog", "allow-open"},
    {"dialog", "allow-save"},
    {"dialog", "allow-confirm"},
};

// "plugin:" + manifest key without "core:" + "|" + operation.
std::string operation_key(std::string_view manifest, std::string_view operation) {
    if (manifest.starts_with("core:")) manifest.remove_prefix(5);
    return "plugin:" + std::string(manifest) + "|" + std::string(operation);
}

}  // namespace

Catalogue build_permission_catalogue() {
    Catalogue catalogue;
    for (const auto& plugin : plugin_specs()) {
        Manifest manifest;
        PermissionSet set{"default", {}};
        const bool is_core_group = plugin.key == "core";
        for (auto member : plugin.default_members)
            set.members.push_back(is_core_group ? std::string(member) : "allow-" + permission_suffix(member));
        manifest.default_set = std::move(set);
        for (auto operation : plugin.operations) {
            auto allow = "allow-" + permission_suffix(operation);
            auto deny = "deny-" + permission_suffix(operation);
            manifest.permissions.emplace(allow, Permission{allow, {std::string(operation)}, {}});
            manifest.permissions.emplace(deny, Permission{deny, {}, {std::string(operation)}});
        }
        catalogue.emplace(std::string(plugin.key), std::move(manifest));
    }
    return catalogue;
}

GrantTable build_grant_table(const Catalogue& catalogue) {
    GrantTable table;
    const Grant main_window{{"main"}, {}, PageOrigin::local, {}};

    // A reference names a set or a permission of a manifest; sets expand
    // recursively. Identifiers hold no colon, so the manifest of a qualified
    // reference is everything before the last colon.
    std::set<std::pair<std::string, std::string>> seen;
    std::function<void(const std::string&, const std::string&)> expand =
        [&](const std::string& manifest_key, const std::string& identifier) {
            if (!seen.emplace(manifest_key, identifier).second) return;
            auto manifest = catalogue.find(manifest_key);
            if (manifest == catalogue.end()) return;
            if (identifier == "default" && manifest->second.default_set) {
                for (const auto& member : manifest->second.default_set->members) {
                    auto colon = member.rfind(':');
                    if (colon == std::string::npos) expand(manifest_key, member);
                    else expand(member.substr(0, colon), member.substr(colon + 1));
                }
                return;
            }
            auto permission = manifest->second.permissions.find(identifier);
            if (permission == manifest->second.permissions.end()) return;
            for (const auto& operation : permission->second.allow) {
                auto& grants = table.allowed[operation_key(manifest_key, operation)];
                if (grants.empty()) grants.push_back(main_window);
            }
            for (const auto& operation : permission->second.deny)
                table.denied[operation_key(manifest_key, operation)].push_back(main_window);
        };
    for (const auto& entry : kMainCapability) expand(std::string(entry.manifest), std::string(entry.identifier));
    return table;
}

bool is_shell_operation(std::string_view name) { return name.starts_with("plugin:"); }

bool label_glob_matches(std::string_view pattern, std::string_view label) {
    // Iterative match with one backtrack point: enough for "*" wildcards.
    std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

bool grant_matches(const Grant& grant, const CallSource& source) {
    if (grant.context != source.origin) return false;
    if (grant.context == PageOrigin::remote && !label_glob_matches(grant.remote_url_pattern, source.url))
        return false;
    for (const auto& pattern : grant.webview_patterns)
        if (label_glob_matches(pattern, source.webview_label)) return true;
    for (const auto& pattern : grant.window_patterns)
        if (label_glob_matches(pattern, source.window_label)) return true;
    return false;
}

bool any_grant_matches(const std::map<std::string, std::vector<Grant>>& map, std::string_view name,
                       const CallSource& source) {
    auto entry = map.find(std::string(name));
    if (entry == map.end()) return false;
    return std::any_of(entry->second.begin(), entry->second.end(),
                       [&](const Grant& g) { return grant_matches(g, source); });
}

}  // namespace

Status admit_call(const GrantTable& table, std::string_view name, const CallSource& source) {
    if (!is_shell_operation(name) && !table.own_commands_checked) return {};
    auto refused = [&] { return fail("Command " + std::string(name) + " not allowed by ACL"); };
    if (any_grant_matches(table.denied, name, source)) return refused();
    if (!any_grant_matches(table.allowed, name, source)) return refused();
    return {};
}

}  // namespace zembrook::embedded
