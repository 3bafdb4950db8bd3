#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/files.hpp"
#include "base/phase_timings.hpp"
#include "base/text_tokens.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

TEST(FileTail, ReadsTheLastBytesAndTheSize) {
    test::TempDir dir;
    test::write_file(dir / "log", "hello world");
    test::write_file(dir / "bad", "ok \xe2\x82");  // ends inside a character

    struct Case { std::string name; std::size_t count; std::optional<std::pair<std::uint64_t, std::string>> tail; };
    const Case cases[] = {
        {"log", 5, std::pair<std::uint64_t, std::string>{11, "world"}},
        {"log", 100, std::pair<std::uint64_t, std::string>{11, "hello world"}},
        {"log", 0, std::pair<std::uint64_t, std::string>{11, ""}},
        {"bad", 3, std::pair<std::uint64_t, std::string>{5, " \xef\xbf\xbd"}},
        {"missing", 3, std::nullopt},
    };
    for (const auto& c : cases) {
        auto tail = read_file_tail(dir / c.name, c.count);
        ASSERT_EQ(tail.has_value(), c.tail.has_value()) << c.name;
        if (!tail) continue;
        EXPECT_EQ(tail->size, c.tail->first) << c.name;
        EXPECT_EQ(tail->text, c.tail->second) << c.name << " " << c.count;
    }
}

TEST(FileTimes, ModifiedTimeInWholeMilliseconds) {
    test::TempDir dir;
    test::write_file(dir / "f", "x");
    struct Case { timespec when; std::optional<std::int64_t> ms; };
    const Case cases[] = {
        {{1700000000, 123456789}, 1700000000123},
        {{0, 999999}, 0},
        {{-5, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        timespec times[2] = {c.when, c.when};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
        EXPECT_EQ(read_modified_ms(dir / "f"), c.ms) << c.when.tv_sec;
    }
    EXPECT_EQ(read_modified_ms(dir / "missing"), std::nullopt);
}

TEST(TextTokens, TakesIdentifiersAndDigitsFromTheFront) {
    struct Case { std::string_view text, identifier, identifier_rest, digits, digits_rest; };
    const Case cases[] = {
        {"abc_1-x", "abc_1", "-x", "", "abc_1-x"},
        {"123ab", "123ab", "", "123", "ab"},
        {"", "", "", "", ""},
        {"-a", "", "-a", "", "-a"},
    };
    for (const auto& c : cases) {
        std::string_view rest = c.text;
        EXPECT_EQ(take_identifier_prefix(rest), c.identifier) << c.text;
        EXPECT_EQ(rest, c.identifier_rest) << c.text;
        rest = c.text;
        EXPECT_EQ(take_leading_digits(rest), c.digits) << c.text;
        EXPECT_EQ(rest, c.digits_rest) << c.text;
    }
}

TEST(TextTokens, SlugCharacters) {
    std::string out = "p-";
    append_slug_chars("My Game-2é!", out);
    EXPECT_EQ(out, "p-My_Game-2__");
}

TEST(TextTokens, CanonicalUuidV4) {
    struct Case { std::string_view text; bool canonical; };
    const Case cases[] = {
        {"3f2b9c1e-8d4a-4b6e-9a1f-0c2d3e4f5a6b", true},
        {"3f2b9c1e-8d4a-1b6e-9a1f-0c2d3e4f5a6b", false},
        {"3F2B9C1E-8D4A-4B6E-9A1F-0C2D3E4F5A6B", false},
        {"{3f2b9c1e-8d4a-4b6e-9a1f-0c2d3e4f5a6b}", false},
        {"urn:uuid:3f2b9c1e-8d4a-4b6e-9a1f-0c2d3e4f5a6b", false},
        {"3f2b9c1e8d4a4b6e9a1f0c2d3e4f5a6b", false},
        {"3f2b9c1e-8d4a-4b6e-9a1f-0c2d3e4f5a6g", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_canonical_uuid_v4(c.text), c.canonical) << c.text;
}

TEST(TextTokens, FirstConfigValueByExactKey) {
    const std::vector<ConfigEntry> section = {{"a", " 1 "}, {"b", "2"}, {"a", "3"}};
    EXPECT_EQ(find_config_value(section, "a"), "1");
    EXPECT_EQ(find_config_value(section, "b"), "2");
    EXPECT_EQ(find_config_value(section, "A"), std::nullopt);
    EXPECT_EQ(find_config_value(section, "c"), std::nullopt);
}

TEST(PhaseTimings, PrintsOnlyWhenSlow) {
    auto start = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
    PhaseTimings timings{start, {{"open", 12}, {"scan", 30}}};
    struct Case { std::uint64_t threshold; std::int64_t elapsed_ms; std::optional<std::string> line; };
    const Case cases[] = {
        {0, 0, "setup:total=0ms:open=12,scan=30\n"},
        {50, 49, std::nullopt},
        {50, 50, "setup:total=50ms:open=12,scan=30\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slow_phase_timings_line(timings, "setup", c.threshold, start + std::chrono::milliseconds(c.elapsed_ms)),
                  c.line)
            << c.threshold;
    EXPECT_EQ(slow_phase_timings_line(PhaseTimings{start, {}}, "x", 0, start), "x:total=0ms:\n");
}

}  // namespace
}  // namespace zembrook
