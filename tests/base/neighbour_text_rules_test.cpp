// The pure rules of other areas that the shared utilities call: local path
// redaction for events, the export line scrub, the editor host's folder
// placeholders and the native library rule.
#include <gtest/gtest.h>

#include <string>

#include "export/export_line_scrub.hpp"
#include "lib/editor_host_paths.hpp"
#include "path_policy/native_library_path.hpp"
#include "telemetry/local_path_redaction.hpp"

namespace zembrook {
namespace {

struct TextCase { std::string_view text, expected; };

TEST(LocalPathRedaction, ReplacesLocalPathsAndKeepsGodotPathsAndAddresses) {
    const TextCase cases[] = {
        {"see C:\\Users\\user\\file.txt for details", "see [path]"},
        {"see 'C:\\Users\\user\\file.txt' for details", "see '[path]' for details"},
        {"open /tmp/a.txt (os error 2)", "open [path] (os error 2)"},
        {"open /tmp/a.txt (os error -2) x", "open [path]"},
        {"failed to open /home/user/My Games/x.png because", "failed to open [path]"},
        {"cannot read \"/home/ann/a b.txt\": denied", "cannot read \"[path]\": denied"},
        {"(see /tmp/x) ok", "(see [path]"},
        {"(/tmp/x) ok", "([path]) ok"},
        {"[/tmp/x] ok", "[[path]] ok"},
        {"'/tmp/unclosed", "'[path]"},
        {"C:/x:y", "[path]:y"},
        {"\\\\server\\share\\x", "[path]"},
        {"FILE:///etc/hosts", "[path]"},
        {"res://scenes/main.tscn failed", "res://scenes/main.tscn failed"},
        {"user://save.dat ok", "user://save.dat ok"},
        {"visit https://example.com/a/b now", "visit https://example.com/a/b now"},
        {"a/b/c", "a/b/c"},
        {"é/x", "é/x"},
        {"/", "[path]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_local_paths_in_line(c.text), c.expected) << c.text;
}

TEST(LocalPathRedaction, RedactsEachLineOnItsOwn) {
    EXPECT_EQ(redact_local_paths("a /x\r\nb /y\nc"), "a [path]\nb [path]\nc");
    EXPECT_EQ(redact_local_paths("no paths\n"), "no paths\n");
}

TEST(ExportLineScrub, ReplacesLocalPathsCoarsely) {
    const TextCase cases[] = {
        {"open failed: /home/ann/My Game/x.png: denied", "open failed: [redacted-path]"},
        {"cannot read '/home/ann/a b.txt' now", "cannot read '[redacted-path]' now"},
        {"(see /tmp/x) ok", "(see [redacted-path]"},
        {"(/tmp/x) ok", "([redacted-path]) ok"},
        {"res://scenes/main.tscn failed", "res://scenes/main.tscn failed"},
        {"a/b", "a/b"},
        {"x /b", "x [redacted-path]"},
        {"C:\\Users\\ann\\game.exe", "[redacted-path]"},
        {"ABC:/x", "ABC:[redacted-path]"},
        {"FILE:/etc/hosts", "[redacted-path]"},
        {"/starts/with/slash", "[redacted-path]"},
        {"a,/x/y,b", "a,[redacted-path],b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_export_line(c.text), c.expected) << c.text;
}

TEST(EditorHostPaths, SubstitutesKnownFoldersAtSegmentEnds) {
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"/opt/Godot", "<engine>"},
        {"/home/ann/.local/share/com.zembrook.desktop", "<support>"},
    };
    const TextCase cases[] = {
        {"crash in /opt/godot/bin/godot", "crash in <engine>/bin/godot"},
        {"crash in /OPT/GODOT", "crash in <engine>"},
        {"not /opt/godot2/bin", "not /opt/godot2/bin"},
        {"log /home/ann/.local/share/com.zembrook.desktop/a.log:", "log <support>/a.log:"},
    };
    for (const auto& c : cases) EXPECT_EQ(substitute_known_folders(c.text, folders), c.expected) << c.text;
}

TEST(EditorHostPaths, RedactsPathWordsButKeepsPlaceholders) {
    const TextCase cases[] = {
        {"at /home/ann/x.gd:3, then", "at [path], then"},
        {"(<engine>/core/a.cpp:12)", "(<engine>/core/a.cpp:12)"},
        {"<support>/logs/x", "<support>/logs/x"},
        {"see ~/games/x and a/b", "see [path] and a/b"},
        {"'C:\\Games\\x.exe'.", "'[path]'."},
        {"file:///tmp/x", "[path]"},
        {"plain  words\tstay", "plain  words\tstay"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_path_words(c.text), c.expected) << c.text;
}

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

}  // namespace
}  // namespace zembrook
