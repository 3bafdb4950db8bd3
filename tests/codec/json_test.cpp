#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {
namespace {

struct ParseCase {
    std::string text;
    std::string dump;   // compact form of what was read
    std::string error;  // or the reader's error text
};

// What is read and printed, in the texts peers and stored files have; every
// error names where reading stopped.
const ParseCase kParse[] = {
    {R"({"b":1,"a":[true,null,-5,2.5,"x"]})", R"({"a":[true,null,-5,2.5,"x"],"b":1})", ""},
    {R"({"a":1,"a":2})", R"({"a":2})", ""},
    {" \t\r\n[ ] ", "[]", ""},
    {"18446744073709551615", "18446744073709551615", ""},
    {"18446744073709551616", "1.8446744073709552e19", ""},
    {"-9223372036854775808", "-9223372036854775808", ""},
    {"-9223372036854775809", "-9.223372036854776e18", ""},
    {"-0", "-0.0", ""},
    {"1e2", "100.0", ""},
    {"1E+2", "100.0", ""},
    {"1.5e-7", "1.5e-7", ""},
    {"0.00001", "0.00001", ""},
    {"0.000001", "1e-6", ""},
    {"1e15", "1000000000000000.0", ""},
    {"1e16", "1e16", ""},
    {"123.456", "123.456", ""},
    {"1e-400", "0.0", ""},
    {"-1e-99999999999999999999", "-0.0", ""},
    {"1e99999999999999999999", "", "number out of range at line 1 column 22"},
    {R"("\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\")", "\"\xc3\xa9\xf0\x9f\x98\x80/\\b\\f\\n\\r\\t\\\"\\\\\"", ""},
    {"\"\x01\x7f\"", "", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
    {R"("\u0001")", R"("\u0001")", ""},
    {"", "", "EOF while parsing a value at line 1 column 0"},
    {"   ", "", "EOF while parsing a value at line 1 column 3"},
    {"[1,]", "", "trailing comma at line 1 column 4"},
    {R"({"a":1,})", "", "trailing comma at line 1 column 8"},
    {"[1 2]", "", "expected `,` or `]` at line 1 column 4"},
    {R"({"a":1 "b":2})", "", "expected `,` or `}` at line 1 column 8"},
    {R"({"a" 1})", "", "expected `:` at line 1 column 6"},
    {"{1:2}", "", "key must be a string at line 1 column 2"},
    {"[1] x", "", "trailing characters at line 1 column 5"},
    {"[1]\n\n  x", "", "trailing characters at line 3 column 3"},
    {"nul", "", "EOF while parsing a value at line 1 column 3"},
    {"nulx", "", "expected ident at line 1 column 4"},
    {"x", "", "expected value at line 1 column 1"},
    {"01", "", "invalid number at line 1 column 2"},
    {"-", "", "EOF while parsing a value at line 1 column 1"},
    {"-x", "", "invalid number at line 1 column 2"},
    {"1.", "", "EOF while parsing a value at line 1 column 2"},
    {"1.x", "", "invalid number at line 1 column 3"},
    {"1e", "", "EOF while parsing a value at line 1 column 2"},
    {"1e400", "", "number out of range at line 1 column 5"},
    {R"("a\x")", "", "invalid escape at line 1 column 4"},
    {R"("\u12g4")", "", "invalid escape at line 1 column 6"},
    {R"("\ud800")", "", "unexpected end of hex escape at line 1 column 8"},
    {R"("\ud800\u0041")", "", "lone leading surrogate in hex escape at line 1 column 13"},
    {R"("\udc00")", "", "lone leading surrogate in hex escape at line 1 column 7"},
    {"\"a\nb\"", "", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"\"\xff\"", "", "invalid unicode code point at line 1 column 3"},
    {"\"\xed\xa0\x80\"", "", "invalid unicode code point at line 1 column 5"},
    {"\"abc", "", "EOF while parsing a string at line 1 column 4"},
    {"[1,2", "", "EOF while parsing a list at line 1 column 4"},
    {R"({"a":1)", "", "EOF while parsing an object at line 1 column 6"},
    {R"({"a")", "", "EOF while parsing an object at line 1 column 4"},
};

TEST(Json, ReadsAndPrintsInTheSharedTexts) {
    for (const auto& c : kParse) {
        auto r = Json::parse(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
            EXPECT_EQ(r->dump(), c.dump) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

// A value is 16 bytes, its strings, arrays and objects on the heap: a
// record file of 100 MB of numbers took 3.7 GB as 56-byte values. Copies are
// deep and compare by content.
TEST(Json, ValuesAreCompactAndCopiedDeeply) {
    EXPECT_EQ(sizeof(Json), 16u);
    Json a = Json::Object{};
    a["list"] = Json::Array{Json(1), Json("two"), Json::Object{}};
    Json b = a;
    (*b.as_object())["list"].as_array()->push_back(Json(3));
    EXPECT_EQ(a.dump(), R"({"list":[1,"two",{}]})");
    EXPECT_EQ(b.dump(), R"({"list":[1,"two",{},3]})");
    EXPECT_NE(a, b);
    b = a;
    EXPECT_EQ(a, b);
    Json moved = std::move(b);
    EXPECT_EQ(moved, a);
}

// Nesting deeper than 128 levels is refused; 128 levels are read.
TEST(Json, RefusesNestingDeeperThanOneHundredTwentyEightLevels) {
    std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(Json::parse(ok).has_value());
    std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(Json::parse(deep).error(), "recursion limit exceeded at line 1 column 129");
    std::string nested = R"({"x":)" + std::string(200, '[');
    EXPECT_EQ(Json::parse(nested).error(), "recursion limit exceeded at line 1 column 133");
}

TEST(Json, KeepsNumberKindsApartAndComparesByValue) {
    EXPECT_TRUE(Json::parse("3")->is_u64());
    EXPECT_TRUE(Json::parse("-3")->is_i64());
    EXPECT_TRUE(Json::parse("3.0")->is_f64());
    EXPECT_EQ(*Json::parse("3"), Json(3));
    EXPECT_EQ(Json(std::int64_t{3}), Json(std::uint64_t{3}));
    EXPECT_NE(*Json::parse("3.0"), Json(3));
    EXPECT_EQ(Json::parse("2.0")->as_f64(), 2.0);
    EXPECT_EQ(Json::parse("2.0")->as_u64(), std::nullopt);
}

TEST(Json, PrettyFormIndentsByTwoSpacesAndKeepsEmptyContainersShort) {
    auto v = Json::parse(R"({"b":{},"a":[1,{"c":[]}]})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->dump_pretty(),
              "{\n  \"a\": [\n    1,\n    {\n      \"c\": []\n    }\n  ],\n  \"b\": {}\n}");
    EXPECT_EQ(Json().dump_pretty(), "null");
}

TEST(Json, BuildsObjectsByKey) {
    Json v;
    v["z"] = 1;
    v["a"]["b"] = "x";
    v["n"] = Json(std::numeric_limits<double>::infinity());
    EXPECT_EQ(v.dump(), R"({"a":{"b":"x"},"n":null,"z":1})");
    EXPECT_EQ(v.find("z")->as_u64(), 1u);
    EXPECT_EQ(v.find("missing"), nullptr);
}

}  // namespace
}  // namespace zembrook::codec
