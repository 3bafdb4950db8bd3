#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "assets/asset_search.hpp"

namespace zembrook {
namespace {

TEST(AssetSearch, AnOlderSearchDoesNotReleaseTheNewerOne) {
    auto first = register_asset_search("chat-1");
    auto second = register_asset_search("chat-1");
    EXPECT_GT(second.sequence, first.sequence);
    release_asset_search(first);
    EXPECT_EQ(newest_asset_search("chat-1"), second.sequence);
    release_asset_search(second);
    EXPECT_EQ(newest_asset_search("chat-1"), std::nullopt);
}

TEST(AssetSearch, DefaultFolderNeedsAnAbsoluteHome) {
    const char* old = std::getenv("HOME");
    std::string saved = old ? old : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(default_assets_folder(), std::filesystem::path("/home/someone/Zembrook/Assets"));
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(default_assets_folder(), std::nullopt);
    unsetenv("HOME");
    EXPECT_EQ(default_assets_folder(), std::nullopt);
    if (old) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace zembrook
