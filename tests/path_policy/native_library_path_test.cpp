#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "path_policy/native_library_path.hpp"

namespace zembrook {
namespace {

struct TextCase { std::string_view text, expected; };

TEST(NativeLibraryPath, RecognisesNativeBinaries) {
    struct Case { std::string_view path; bool native; };
    const Case cases[] = {
        {"Game.DLL", true},
        {"bin/libfoo.SO", true},
        {"bin/libfoo.so", true},
        {"x.dylib", true},
        {"web/game.wasm", true},
        {".so", true},
        {"so", false},
        {"Foo.framework/Foo", true},
        {"Foo.FRAMEWORK/Foo", false},
        {"a/.framework", true},
        {"/addons/x.so/", true},
        {"x.dll.txt", false},
        {"scripts/player.gd", false},
        {"", false},
        {"///", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_native_library_path(c.path), c.native) << c.path;
}

TEST(Paths, GdextensionOrNativePath) {
    struct Case { std::string_view path; bool result; };
    const Case cases[] = {
        {"addons/x/X.GDEXTENSION", true},
        {"scripts/a.gd.uid", true},
        {"bin/Lib.SO", true},
        {"Foo.FRAMEWORK/Foo", true},
        {"scripts/a.gd", false},
        {"gdextension", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_gdextension_or_native_path(c.path), c.result) << c.path;
}

}  // namespace
}  // namespace zembrook
