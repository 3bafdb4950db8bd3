#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/path_scan.hpp"

namespace zembrook {
namespace {

constexpr std::string_view kPlaceholders[] = {"<engine>/", "<support>/"};

// The shapes the areas use: whole log lines, coarse tool output, path words.
constexpr PathPolicy kLines{
    .marker = "[path]",
    .unc = true,
    .openers = "\"'(<[{",
    .drive_ends_at_reserved = true,
    .keep_os_error = true,
    .keep_godot_paths = true,
    .keep_web_addresses = true,
};
constexpr PathPolicy kCoarse{
    .marker = "[redacted-path]",
    .drive_after_path_char = true,
    .openers = "\"',;|(<[{",
    .keep_godot_paths = true,
};
constexpr PathPolicy kWords{
    .marker = "[path]",
    .boundary = PathBoundary::word,
    .home_relative = true,
    .unc = true,
    .word_openers = "\"'([{",
    .end = PathEnd::word_end,
    .word_closers = "\"')]},.;:",
    .kept_prefixes = kPlaceholders,
};
// Nothing but the defaults: every path runs to the end of the text.
constexpr PathPolicy kBare{.marker = "[p]"};
// A path found anywhere that ends with its word.
constexpr PathPolicy kWordEnds{.marker = "[p]", .end = PathEnd::word_end, .word_closers = ".,"};

struct Case {
    const char* policy_name;
    const PathPolicy& policy;
    // The path, if any, between « and »; the text is what remains.
    std::string_view marked;
    std::size_t from = 0;
};

struct Marked {
    std::string text;
    std::optional<PathSpan> span;
};

Marked unmark(std::string_view marked) {
    constexpr std::string_view kOpen = "«", kClose = "»";
    Marked out;
    std::size_t open = marked.find(kOpen);
    if (open == std::string_view::npos) {
        out.text = marked;
        return out;
    }
    std::size_t close = marked.find(kClose, open);
    out.text = std::string(marked.substr(0, open));
    out.text += marked.substr(open + kOpen.size(), close - open - kOpen.size());
    out.span = PathSpan{open, out.text.size()};
    out.text += marked.substr(close + kClose.size());
    return out;
}

TEST(PathScan, FindsWhereEachPathStartsAndEnds) {
    const Case cases[] = {
        // Starts.
        {"lines", kLines, "«/tmp/a»"},
        {"lines", kLines, "x=«/a»"},
        {"lines", kLines, "«\\\\server\\share»"},
        {"lines", kLines, "«FILE:///etc/hosts»"},
        {"lines", kLines, "~«/x»"},
        {"lines", kLines, "a/b"},
        {"lines", kLines, "é/x"},
        {"lines", kLines, "file:x"},
        {"lines", kLines, ""},
        {"coarse", kCoarse, "«file:/x»"},
        {"coarse", kCoarse, "_«C:/x»"},
        {"coarse", kCoarse, "ABC:«/x»"},
        {"coarse", kCoarse, "\\\\server\\x"},
        {"words", kWords, "see «~/games/x» and a/b"},
        {"words", kWords, "«\\\\srv\\x»"},
        {"words", kWords, "x=/home/a"},
        {"bare", kBare, "\\\\server ~«/x»"},
        // What stays.
        {"lines", kLines, "res://a/b"},
        {"lines", kLines, "user:«///etc»"},
        {"lines", kLines, "see https://x.com/a «/b»"},
        {"lines", kLines, "\"https://x.com\",\"«/home/a»\""},
        {"lines", kLines, "https://x.com/a|«/home/a»"},
        {"lines", kLines, "<engine>«/a»"},
        {"coarse", kCoarse, "https:«//x.com/a»"},
        {"words", kWords, "(<engine>/core/a.cpp:12)"},
        {"words", kWords, "<support>/x"},
        // Ends.
        {"lines", kLines, "open «/tmp/a b»"},
        {"lines", kLines, "open «/tmp/a» (os error 2)"},
        {"lines", kLines, "open «/tmp/a» (os error -13)"},
        {"lines", kLines, "open «/tmp/a (os error 2) x»"},
        {"lines", kLines, "'«/tmp/a b»' ok"},
        {"lines", kLines, "(«/tmp/x») ok"},
        {"lines", kLines, "(see «/tmp/x) ok»"},
        {"lines", kLines, "'«/tmp/unclosed»"},
        {"lines", kLines, "«C:\\Users\\a.txt»:12 ok"},
        {"lines", kLines, "'«C:\\a:b»' ok"},
        {"coarse", kCoarse, "a,«/x/y»,b"},
        {"coarse", kCoarse, "a|«/x y»|b"},
        {"coarse", kCoarse, "open «/x (os error 2)»"},
        {"coarse", kCoarse, "«C:\\x:y»"},
        {"words", kWords, "at «/home/ann/x.gd:3», then"},
        {"words", kWords, "'«C:\\Games\\x.exe»'."},
        {"words", kWords, "(«/x»)."},
        {"words", kWords, "«/»:"},
        {"bare", kBare, "(«/x) y»"},
        {"word ends", kWordEnds, "x=«/a/b», more"},
        {"word ends", kWordEnds, "«/»."},
        // Looking on from where an earlier path ended.
        {"lines", kLines, "'/a' '«/b»'", 3},
        {"words", kWords, "/a/b «/c»", 2},
        {"words", kWords, "/a/b", 2},
        {"coarse", kCoarse, "/a", 9},
    };
    for (const auto& c : cases) {
        Marked m = unmark(c.marked);
        EXPECT_EQ(find_local_path(m.text, c.from, c.policy), m.span) << c.policy_name << ": " << c.marked;
    }
}

TEST(PathScan, ReplacesEveryPathWithTheMarker) {
    EXPECT_EQ(redact_paths("'/a' (/b) res://c https://d/e", kLines), "'[path]' ([path]) res://c https://d/e");
    EXPECT_EQ(redact_paths("a,/x,/y", kCoarse), "a,[redacted-path],[redacted-path]");
    EXPECT_EQ(redact_paths("(/x). ~/y\t<engine>/z", kWords), "([path]). [path]\t<engine>/z");
    EXPECT_EQ(redact_paths("no paths here", kBare), "no paths here");
    // One byte of path at the least for each marker.
    EXPECT_EQ(redact_paths("/ / /", kWords), "[path] [path] [path]");
}

TEST(PathScan, EndRuleOnItsOwn) {
    EXPECT_EQ(find_path_end("a,/x,b", 3, U',', false, kCoarse), 4u);
    EXPECT_EQ(find_path_end("a /x,b", 3, U' ', false, kCoarse), 6u);
    EXPECT_EQ(find_path_end("C:\\a?b", 3, std::nullopt, true, kLines), 4u);
    EXPECT_EQ(find_path_end("C:\\a?b", 3, std::nullopt, false, kLines), 6u);
    EXPECT_EQ(find_path_end("/a/b), x", 1, std::nullopt, false, kWords), 4u);
}

}  // namespace
}  // namespace zembrook
