#include <gtest/gtest.h>

#include "embedded/permissions.hpp"

namespace zembrook::embedded {
namespace {

const GrantTable& table() {
    static const GrantTable t = build_grant_table(build_permission_catalogue());
    return t;
}

// The 93 operations the main window's page may call, by plug-in.
const std::pair<std::string_view, std::vector<std::string_view>> kExpected[] = {
    {"app", {"bundle_type", "identifier", "name", kShellVersionOperation, "version"}},
    {"dialog", {"confirm", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "scale_factor", "start_dragging", "theme",
                "title", "toggle_maximize"}},
};

TEST(Grants, CapabilityExpandsToTheMainWindowTable) {
    std::vector<std::string> expected;
    for (const auto& [plugin, operations] : kExpected)
        for (auto op : operations) expected.push_back("plugin:" + std::string(plugin) + "|" + std::string(op));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual;
    for (const auto& [name, grants] : table().allowed) {
        actual.push_back(name);
        ASSERT_EQ(grants.size(), 1u) << name;
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"}) << name;
        EXPECT_TRUE(grants[0].webview_patterns.empty()) << name;
        EXPECT_EQ(grants[0].context, PageOrigin::local) << name;
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 93u);
    EXPECT_TRUE(table().denied.empty());
    EXPECT_FALSE(table().own_commands_checked);
}

struct AdmitCase {
    std::string_view name;
    std::string_view window;
    PageOrigin origin;
    bool admitted;
};
const AdmitCase kAdmit[] = {
    {"plugin:window|minimize", "main", PageOrigin::local, true},
    {"plugin:window|close", "main", PageOrigin::local, true},
    {"plugin:window|start_dragging", "main", PageOrigin::local, true},
    {"plugin:window|toggle_maximize", "main", PageOrigin::local, true},
    {"plugin:window|internal_toggle_maximize", "main", PageOrigin::local, true},
    {"plugin:window|maximize", "main", PageOrigin::local, false},
    {"plugin:window|set_title", "main", PageOrigin::local, false},
    {"plugin:window|hide", "main", PageOrigin::local, false},
    {"plugin:dialog|open", "main", PageOrigin::local, true},
    {"plugin:dialog|save", "main", PageOrigin::local, true},
    {"plugin:dialog|confirm", "main", PageOrigin::local, true},
    {"plugin:dialog|ask", "main", PageOrigin::local, false},
    {"plugin:dialog|message", "main", PageOrigin::local, false},
    {"plugin:deep-link|get_current", "main", PageOrigin::local, false},
    {"plugin:deep-link|register", "main", PageOrigin::local, false},
    {"plugin:event|listen", "Main", PageOrigin::local, false},
    {"plugin:event|listen", "main2", PageOrigin::local, false},
    {"plugin:event|listen", "steamworks", PageOrigin::local, false},
    {"plugin:event|listen", "main", PageOrigin::remote, false},
    {"plugin:app|Version", "main", PageOrigin::local, false},
    {"plugin:app|version ", "main", PageOrigin::local, false},
    {"send_director_message", "steamworks", PageOrigin::remote, true},
};

TEST(Grants, AdmitsOnlyGrantedOperationsFromTheMainWindow) {
    for (const auto& c : kAdmit) {
        auto r = admit_call(table(), c.name, {c.window, c.window, c.origin, "https://example.com/"});
        EXPECT_EQ(r.has_value(), c.admitted) << c.name << " from " << c.window;
        if (!c.admitted) {
            EXPECT_EQ(r.error(), "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }
}

TEST(Catalogue, HoldsTwoPermissionsPerOperationAndTheDefaultSets) {
    auto catalogue = build_permission_catalogue();
    ASSERT_EQ(catalogue.size(), 12u);
    std::size_t operations = 0, permissions = 0;
    for (const auto& [key, manifest] : catalogue) {
        permissions += manifest.permissions.size();
        for (const auto& [id, p] : manifest.permissions) {
            EXPECT_EQ(p.identifier, id);
            if (id.starts_with("allow-")) {
                ++operations;
                EXPECT_EQ(p.allow.size(), 1u);
                EXPECT_TRUE(p.deny.empty());
            } else {
                EXPECT_TRUE(id.starts_with("deny-")) << id;
            }
        }
        ASSERT_TRUE(manifest.default_set) << key;
        for (const auto& member : manifest.default_set->members) EXPECT_FALSE(member.starts_with("deny-")) << key;
    }
    EXPECT_EQ(operations, 166u);
    EXPECT_EQ(permissions, 332u);
    const auto& core = catalogue.at("core");
    EXPECT_TRUE(core.permissions.empty());
    for (const auto& member : core.default_set->members) EXPECT_TRUE(member.starts_with("core:")) << member;
    EXPECT_EQ(catalogue.at("core:tray").permissions.count("allow-set-show-menu-on-left-click"), 1u);
    EXPECT_EQ(catalogue.at("core:resources").permissions.size(), 2u);
    struct Count {
        std::string_view key;
        std::size_t defaults, operations;
    };
    for (auto c : {Count{"core:app", 5, 12}, Count{"core:webview", 4, 18}, Count{"core:window", 26, 76},
                   Count{"deep-link", 1, 4}, Count{"dialog", 5, 5}}) {
        EXPECT_EQ(catalogue.at(std::string(c.key)).default_set->members.size(), c.defaults) << c.key;
        EXPECT_EQ(catalogue.at(std::string(c.key)).permissions.size(), 2 * c.operations) << c.key;
    }
}

TEST(Grants, LabelGlobs) {
    EXPECT_TRUE(label_glob_matches("main", "main"));
    EXPECT_FALSE(label_glob_matches("main", "mainx"));
    EXPECT_TRUE(label_glob_matches("ma*", "main"));
    EXPECT_TRUE(label_glob_matches("*n", "main"));
    EXPECT_FALSE(label_glob_matches("*x*", "main"));
}

}  // namespace
}  // namespace zembrook::embedded
