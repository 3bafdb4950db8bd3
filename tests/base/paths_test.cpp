#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/paths.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {
namespace fs = std::filesystem;

TEST(Paths, PartialPathIsASibling) {
    struct Case { std::string_view path, partial; };
    const Case cases[] = {
        {"/a/b.zip", "/a/b.zip.partial"},
        {"b", "b.partial"},
        {"/a/b/", "/a/b.partial"},
        {"/a/b/.", "/a/b.partial"},
        {"/", "/.partial"},
        {"a/..", "a/../.partial"},
        {"", ".partial"},
    };
    for (const auto& c : cases) EXPECT_EQ(make_partial_path(c.path), fs::path(c.partial)) << c.path;
}

TEST(Paths, NormalizedKey) {
    struct Case { std::string_view path, key; };
    const Case cases[] = {
        {"C:\\Users\\x\\", "C:/Users/x"},
        {"\\\\?\\C:\\Games", "C:/Games"},
        {"/a/b//", "/a/b"},
        {"/a/b", "/a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_path_key(c.path), fs::path(c.key)) << c.path;
}

TEST(Paths, DisplayStringDropsVerbatimPrefixes) {
    struct Case { std::string_view path, shown; };
    const Case cases[] = {
        {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
        {"\\\\?\\C:\\Games", "C:\\Games"},
        {"/home/ann/My Game", "/home/ann/My Game"},
        {"/bad/\xff", "/bad/\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_to_display_string(c.path), c.shown) << c.path;
}

TEST(Paths, SameCanonicalPathResolvesLinksOrComparesComponents) {
    test::TempDir dir;
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_TRUE(same_canonical_path(dir / "real/inner", dir / "link/inner"));
    EXPECT_TRUE(same_canonical_path(dir / "real/../real/inner", dir / "real/inner/"));
    EXPECT_FALSE(same_canonical_path(dir / "real", dir / "real/inner"));

    // Paths that do not exist compare as written, ignoring doubled
    // separators, interior "." and a trailing separator.
    struct Case { std::string_view a, b; bool same; };
    const Case cases[] = {
        {"/nowhere//x/./y/", "/nowhere/x/y", true},
        {"nowhere/x", "./nowhere/x", false},
        {"/nowhere/x/../y", "/nowhere/y", false},
        {"/nowhere/x", "/nowhere/z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_canonical_path(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(Paths, GodotPathScheme) {
    struct Case { std::string_view text; bool matched; std::size_t length; };
    const Case cases[] = {
        {"res://scenes/main.tscn", true, 6},
        {"user://save.dat", true, 7},
        {"res://é", true, 6},
        {"res://", false, 0},
        {"res:// x", false, 0},
        {"res:///x", false, 0},
        {"res://\"", false, 0},
        {"res://)", false, 0},
        {"user://|", false, 0},
        {"RES://x", false, 0},
        {"file:///x", false, 0},
    };
    for (const auto& c : cases) {
        auto [matched, length] = match_godot_path_scheme(c.text);
        EXPECT_EQ(matched, c.matched) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(Paths, RelativePathsFoldTheirDotsWithoutClimbingOut) {
    struct Case { std::string_view path; std::optional<std::string> folded; };
    const Case cases[] = {
        {"bin/lib.so", "bin/lib.so"},
        {"./bin//./lib.so", "bin/lib.so"},
        {"addons/x/../../bin/lib.so", "bin/lib.so"},
        {"a/..", ""},
        {"", ""},
        {"../lib.so", std::nullopt},
        {"a/../../lib.so", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_relative_path(c.path), c.folded) << c.path;
}

class FindInPath : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* path = std::getenv("PATH")) saved_ = path;
    }
    void TearDown() override {
        if (saved_) setenv("PATH", saved_->c_str(), 1);
        else unsetenv("PATH");
    }
    std::optional<std::string> saved_;
};

TEST_F(FindInPath, TakesTheFirstRegularFileInOrder) {
    test::TempDir dir;
    fs::create_directories(dir / "a/tool");  // a folder of that name does not count
    test::write_file(dir / "b/tool", "");    // no execute permission: still found
    test::write_file(dir / "c/tool", "");
    setenv("PATH", (dir.str() + "/a:" + dir.str() + "/missing:" + dir.str() + "/b:" + dir.str() + "/c").c_str(), 1);
    EXPECT_EQ(find_in_path("tool"), dir / "b/tool");
    EXPECT_EQ(find_in_path("absent"), std::nullopt);
    unsetenv("PATH");
    EXPECT_EQ(find_in_path("tool"), std::nullopt);
}

}  // namespace
}  // namespace zembrook
