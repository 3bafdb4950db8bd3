// The loader a received game's own GDExtensions load through: which
// extensions are prepared, their copies with absolute library paths, and
// the script, with every path escaped.

#include <gtest/gtest.h>

#include <filesystem>

#include "engines/received_run.hpp"
#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

void put32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& out, std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }

// A Godot pack (format 2) holding the given files.
std::string make_pack(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string index;
    std::string data;
    put32(index, static_cast<std::uint32_t>(files.size()));
    for (const auto& [name, content] : files) {
        std::string padded = name;
        while (padded.size() % 4 != 0) padded += '\0';
        put32(index, static_cast<std::uint32_t>(padded.size()));
        index += padded;
        put64(index, data.size());
        put64(index, content.size());
        index.append(16, '\0');
        put32(index, 0);
        data += content;
    }
    std::string header = "GDPC";
    put32(header, 2);
    put32(header, 4);
    put32(header, 7);
    put32(header, 2);
    put32(header, 0);
    const std::size_t header_size = header.size() + 8 + 16 * 4;
    put64(header, header_size + index.size());
    header.append(16 * 4, '\0');
    return header + index + data;
}

TEST(ReceivedRun, NormalizesGamePaths) {
    struct Case {
        std::string_view path;
        std::optional<std::string> normal;
    } cases[] = {
        {"addons/x/../y/./lib.so", "addons/y/lib.so"},
        {"a//b/", "a/b"},
        {"../../etc/passwd", std::nullopt},
        {"a\\b", std::nullopt},
        {"c:/x", std::nullopt},
        {"a\"b", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\xc2\x85" "b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_game_relative_path(c.path), c.normal) << c.path;
    EXPECT_TRUE(is_linux_library_key("linux.x86_64"));
    EXPECT_TRUE(is_linux_library_key("linuxbsd.debug"));
    EXPECT_FALSE(is_linux_library_key("linux.arm64"));
    EXPECT_FALSE(is_linux_library_key("windows.x86_64"));
}

TEST(ReceivedRun, PreparesUsableExtensionsOnceWithEscapedPaths) {
    test::TempDir dir;
    const fs::path game = fs::canonical(dir.path());
    test::write_file(game / ".godot/extension_list.cfg", "res://addons/x/x.gdextension\n\nnot a path\n");
    test::write_file(game / "addons/x/x.gdextension",
                     "[configuration]\nentry_symbol = \"x_init\"\n\n[libraries]\n"
                     "linux.x86_64 = \"bin/libx.so\"\nwindows.x86_64 = \"res://addons/x/bin/x.dll\"\n"
                     "linux.arm64 = \"../../../../outside.so\"\n# comment = \"kept\"\nmacos = \"/abs/x.dylib\"\n\n"
                     "[dependencies]\nlinux.x86_64 = {\"bin/dep.so\": \"\"}\n");
    test::write_file(game / "addons/x/bin/libx.so", "ELF");
    // In the pack only: listed again, and one without a Linux library.
    test::write_file(game / "game.pck",
                     make_pack({{"res://.godot/extension_list.cfg",
                                 "res://addons/x/x.gdextension\nres://addons/y/y.gdextension\n"},
                                {"res://addons/y/y.gdextension", "[libraries]\nwindows = \"y.dll\"\n"}}));
    auto root = open_project_root(game.string()).value();
    const std::string prefix = game.string() + "/q\\\"";
    auto prepared = prepare_received_run_extensions(root, game / "game.pck", prefix);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(*prepared, std::vector<std::string>{"res://addons/x/x.gdextension"});

    const std::string escaped_prefix = game.string() + "/q\\\\\\\"";
    EXPECT_EQ(test::read_file(game / ".zembrook/received-run/extensions/addons/x/x.gdextension"),
              "[configuration]\nentry_symbol = \"x_init\"\n\n[libraries]\n"
              "linux.x86_64 = \"" + escaped_prefix + "/addons/x/bin/libx.so\"\n"
              // A "res://" value holds ":/" and resolves from the game itself: kept.
              "windows.x86_64 = \"res://addons/x/bin/x.dll\"\n"
              "linux.arm64 = \"../../../../outside.so\"\n# comment = \"kept\"\nmacos = \"/abs/x.dylib\"\n\n");
    EXPECT_EQ(test::read_file(game / ".zembrook/received-run/zembrook_received_extensions.gd"),
              "extends Node\n\n\nconst EXTENSIONS := [\n"
              "\t[\"res://addons/x/x.gdextension\", \"" + escaped_prefix +
                  "/.zembrook/received-run/extensions/addons/x/x.gdextension\"],\n"
              "]\n\n\nfunc _init() -> void:\n"
              "\tfor extension in EXTENSIONS:\n"
              "\t\tif GDExtensionManager.is_extension_loaded(extension[0]):\n"
              "\t\t\tcontinue\n"
              "\t\tvar status := GDExtensionManager.load_extension(extension[1])\n"
              "\t\tif status != GDExtensionManager.LOAD_STATUS_OK and status != GDExtensionManager.LOAD_STATUS_ALREADY_LOADED:\n"
              "\t\t\tpush_error(\"zembrook: %s did not load (status %d)\" % [extension[0], status])\n");
    EXPECT_FALSE(fs::exists(game / ".zembrook/received-run/extensions/addons/y"));
}

TEST(ReceivedRun, NothingUsableWritesNothing) {
    test::TempDir dir;
    const fs::path game = fs::canonical(dir.path());
    test::write_file(game / "stage_generated/zembrook_builder.gdextension", "[libraries]\nlinux.x86_64 = \"missing.so\"\n");
    auto root = open_project_root(game.string()).value();
    auto prepared = prepare_received_run_extensions(root, game / "none.pck", game.string());
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_TRUE(prepared->empty());
    EXPECT_FALSE(fs::exists(game / ".zembrook"));
}

}  // namespace
}  // namespace zembrook::engines
