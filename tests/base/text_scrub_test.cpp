#include <gtest/gtest.h>

#include <string>

#include "base/text_scrub.hpp"

namespace zembrook {
namespace {

TEST(ErrorCode, TakesTheSnakeCaseCodeOrOther) {
    struct Case { std::string text; std::string code; };
    const Case cases[] = {
        {"project_not_playable: The project has no main scene.", "project_not_playable"},
        {"Project_not_playable: x", "other"},
        {"", "other"},
        {std::string(97, 'a'), "other"},
        {std::string(96, 'a') + ":x", std::string(96, 'a')},
        {"a.b_c:detail", "a.b_c"},
        {"  spaced_code \t: detail", "spaced_code"},
        {"no_colon_at_all", "no_colon_at_all"},
        {"9lives: x", "other"},
        {"dash-code: x", "other"},
        {": empty", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_error_code(c.text), c.code) << c.text;
}

TEST(CollapseWhitespace, JoinsRunsWithOneSpaceAndTrims) {
    struct Case { std::string_view text, collapsed; };
    const Case cases[] = {
        {"", ""},
        {" \t\n ", ""},
        {" a \t b\n\nc  ", "a b c"},
        {"a\u00A0\u2003b\u3000c", "a b c"},
        {"é  ü", "é ü"},
    };
    for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.text), c.collapsed) << c.text;
}

TEST(RedactTokens, ReplacesCredentialLikeWordsOnly) {
    struct Case { std::string text, redacted; };
    const Case cases[] = {
        // Hexadecimal: 32 characters mixing digits and letters is a token, 31 is not.
        {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde"},
        {"0123456789abcdef0123456789abcdef", "[token]"},
        {std::string(40, '7'), std::string(40, '7')},
        {std::string(40, 'q'), std::string(40, 'q')},
        // Mixed case with a digit, 32 characters.
        {"Abcdefghijklmnopqrstuvwxyz123456", "[token]"},
        {"Abcdefghijklmnopqrstuvwxyz12345", "Abcdefghijklmnopqrstuvwxyz12345"},
        // GitHub classic tokens from 20 characters, fine-grained from 27.
        {"ghp_" + std::string(16, 'x'), "[token]"},
        {"ghp_" + std::string(15, 'x'), "ghp_" + std::string(15, 'x')},
        {"ghr_" + std::string(16, 'x'), "[token]"},
        {"github_pat_" + std::string(16, 'x'), "[token]"},
        {"github_pat_" + std::string(15, 'x'), "github_pat_" + std::string(15, 'x')},
        // Provider secret keys from 19, the service's own keys from 21.
        {"sk-" + std::string(16, 'x'), "[token]"},
        {"sk_" + std::string(15, 'x'), "sk_" + std::string(15, 'x')},
        {"zmbk_" + std::string(16, 'x'), "[token]"},
        {"zmbk_" + std::string(15, 'x'), "zmbk_" + std::string(15, 'x')},
        // Words end at anything but letters, digits, "_" and "-".
        {"ghp_" + std::string(16, 'a') + ".ghp_" + std::string(16, 'b'), "[token].[token]"},
        {"key=sk-" + std::string(16, 'x') + ";", "key=[token];"},
        {"né sk-" + std::string(16, 'x') + "é", "né [token]é"},
        {"plain words stay", "plain words stay"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_tokens(c.text), c.redacted) << c.text;
}

TEST(RedactTokens, ServiceKeyPrefixIsASetting) {
    EXPECT_EQ(redact_tokens("abcd_" + std::string(16, 'x'), "abcd_"), "[token]");
    EXPECT_EQ(redact_tokens("zmbk_" + std::string(16, 'x'), "abcd_"), "zmbk_" + std::string(16, 'x'));
}

TEST(SummarizeToOneLine, ScrubsAndShortens) {
    struct Case { std::string text; std::optional<std::string> summary; };
    const Case cases[] = {
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {"mail ann@example.com now", "mail [email] now"},
        {"@handle and trailing@", "@handle and trailing@"},
        {"open failed: /home/ann/My Game/x.png: denied\nnext line", "open failed: [path] next line"},
        {"see res://scenes/main.tscn", "see [path]"},
        {"a\\b and a/b", "[path] and [path]"},
        {"key zmbk_abcdefghijklmnop please", "key [token] please"},
        {"  spaced \n\n out  ", "spaced out"},
    };
    for (const auto& c : cases) EXPECT_EQ(summarize_to_one_line(c.text), c.summary) << c.text;
}

// Lines are redacted as redact_local_paths takes them, so a line that ends
// in "\r\n" keeps its error number as one ending in "\n" does.
TEST(SummarizeToOneLine, KeepsTheErrorNumberWhateverTheLineEnding) {
    EXPECT_EQ(summarize_to_one_line("open /tmp/a (os error 2)\nnext"), "open [path] (os error 2) next");
    EXPECT_EQ(summarize_to_one_line("open /tmp/a (os error 2)\r\nnext"), "open [path] (os error 2) next");
}

TEST(SummarizeToOneLine, CutsAt240CharactersThenTrims) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "é ";
    auto summary = summarize_to_one_line(text);
    ASSERT_TRUE(summary);
    // 240 characters end on a space, which the trim removes.
    std::string expected;
    for (int i = 0; i < 120; ++i) expected += i == 0 ? "é" : " é";
    EXPECT_EQ(*summary, expected);
}

TEST(ErrorMarker, MatchesCapitalWordsBeforeTheMarker) {
    struct Case { std::string_view text; bool found; };
    const Case cases[] = {
        {"ERROR:", true},
        {"ERROR: Script failed", true},
        {"SCRIPT ERROR: Parse error", true},
        {"USER ERROR: x", true},
        {"USER SCRIPT ERROR: x", true},
        {"SCRIPTERROR: x", true},
        {"Error: x", false},
        {" ERROR: x", false},
        {"SCRIPT  ERROR: x", false},
        {"note ERROR: x", false},
        {"no marker", false},
    };
    for (const auto& c : cases) EXPECT_EQ(find_error_marker(c.text), c.found) << c.text;
}

}  // namespace
}  // namespace zembrook
