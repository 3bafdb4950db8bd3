#include <gtest/gtest.h>

#include "codec/json.hpp"
#include "embedded/app_context.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::embedded {
namespace {

TEST(AppContext, CarriesTheFixedConfiguration) {
    auto context = build_app_context();
    const auto& config = context.config;
    EXPECT_EQ(config.product_name, "Zembrook");
    EXPECT_EQ(config.version, kAppVersion);
    EXPECT_EQ(config.identifier, "com.zembrook.desktop");
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Zembrook");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.size, (Size{1180, 800}));
    EXPECT_EQ(main.min_size, (Size{620, 460}));
    EXPECT_FALSE(main.max_size);
    EXPECT_TRUE(main.center && main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_TRUE(main.visible && main.focus && main.decorations && main.drag_drop);
    EXPECT_FALSE(main.fullscreen || main.maximized || main.always_on_top);
    EXPECT_EQ(config.plugin_settings.size(), 1u);
    EXPECT_EQ(config.plugin_settings.at("deep-link"), R"({"desktop":{"schemes":["zembrook"]}})");
    EXPECT_EQ(config.dev_url.scheme, "http");
    EXPECT_EQ(config.dev_url.host, "localhost");
    EXPECT_EQ(config.dev_url.port, 8081);
    EXPECT_EQ(config.dev_url.path, "/");
    EXPECT_EQ(config.frontend_dist, "../../app/dist-desktop");
}

// npm keeps its own copy of the version in app/package.json; it must say
// what the build's one version says.
TEST(AppContext, TheWebInterfacePackageHasTheSameVersion) {
    auto package = codec::Json::parse(test::read_file(test::source_dir() + "/app/package.json"));
    ASSERT_TRUE(package) << package.error();
    const codec::Json* version = package->find("version");
    ASSERT_TRUE(version && version->as_string());
    EXPECT_EQ(*version->as_string(), kAppVersion);
}

TEST(AppContext, PackageInformationAndWindowIcon) {
    auto context = build_app_context();
    EXPECT_EQ(context.package.name, "Zembrook");
    EXPECT_EQ(context.package.version.major, 3u);
    EXPECT_EQ(context.package.version.minor, 7u);
    EXPECT_EQ(context.package.version.patch, 8u);
    EXPECT_TRUE(context.package.version.pre.empty());
    EXPECT_EQ(context.package.description, "Zembrook local creator app");
    EXPECT_EQ(context.package.package_name, "zembrook-desktop");
    EXPECT_FALSE(context.app_icon);
    const auto& icon = context.default_window_icon;
    EXPECT_EQ(icon.width, 1024u);
    EXPECT_EQ(icon.height, 1024u);
    ASSERT_EQ(icon.pixels.size(), 4194304u);
    for (std::size_t i = 3; i < icon.pixels.size(); i += 4) ASSERT_EQ(icon.pixels[i], 255) << i;
    EXPECT_EQ(context.grants.allowed.size(), 93u);
    EXPECT_EQ(context.assets, &AssetStore::embedded());
}

}  // namespace
}  // namespace zembrook::embedded
