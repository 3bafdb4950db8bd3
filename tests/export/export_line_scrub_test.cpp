#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "export/export_line_scrub.hpp"

namespace zembrook {
namespace {

struct TextCase { std::string_view text, expected; };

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

TEST(JoinLinesWithBars, ScrubsEachLine) {
    struct Case { std::string_view text, joined; };
    const Case cases[] = {
        {"", ""},
        {"one", "one"},
        {"a\nb", "a | b"},
        {"open /tmp/x failed\nres://a.tscn ok\n", "open [redacted-path] | res://a.tscn ok | "},
    };
    for (const auto& c : cases) EXPECT_EQ(join_lines_with_bars(c.text), c.joined) << c.text;
}

}  // namespace
}  // namespace zembrook
