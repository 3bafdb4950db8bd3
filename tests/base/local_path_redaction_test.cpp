#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/local_path_redaction.hpp"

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

// A web address once ran to the next white space, taking any path written
// right after it along unredacted.
TEST(LocalPathRedaction, AWebAddressNeverCarriesAPathAlong) {
    const TextCase cases[] = {
        {"\"https://example.com/a\",\"/home/ann/x\"", "\"https://example.com/a\",\"[path]\""},
        {"see https://example.com/a|/home/ann/x", "see https://example.com/a|[path]"},
        {"('https://example.com/a')/home/ann/x", "('https://example.com/a')[path]"},
        {"see <https://example.com/a>/home/ann/x", "see <https://example.com/a>[path]"},
        {"open app:///home/ann/x.png", "open app:[path]"},
        {"see https://en.example.org/wiki/A_(b),c now", "see https://en.example.org/wiki/A_(b),c now"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_local_paths_in_line(c.text), c.expected) << c.text;
}

TEST(LocalPathRedaction, RedactsEachLineOnItsOwn) {
    EXPECT_EQ(redact_local_paths("a /x\r\nb /y\nc"), "a [path]\nb [path]\nc");
    EXPECT_EQ(redact_local_paths("no paths\n"), "no paths\n");
}

}  // namespace
}  // namespace zembrook
