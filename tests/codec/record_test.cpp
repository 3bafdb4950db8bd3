#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec::testing {
namespace {

enum class Flavor { plain, spicy };
ZEMBROOK_ENUM(Flavor, {Flavor::plain, "plain"}, {Flavor::spicy, "spicy"});

struct Part {
    std::string name;
    std::uint32_t count = 7;
};
ZEMBROOK_RECORD(Part, required<&R::name>("name"), defaulted<&R::count>("count"));

// A strict record with every kind of field.
struct Envelope {
    std::int64_t v = 0;
    std::string t;
    std::uint64_t seq = 0;
    std::optional<std::string> note;
    std::uint32_t m = 0;
    std::vector<std::string> list;
};
ZEMBROOK_STRICT_RECORD(Envelope,
    required<&R::v>("v"),
    required<&R::t>("t"),
    required<&R::seq>("seq"),
    optional_omit<&R::note>("note"),
    defaulted<&R::m>("m"),
    defaulted<&R::list>("list"));

// A lenient record holding the container and free-form types.
struct Sample {
    std::string id;
    bool on = false;
    std::optional<Part> part;
    std::optional<std::string> draft;
    std::vector<Part> parts;
    std::optional<Flavor> flavor;
    std::map<std::string, std::int64_t> totals;
    std::optional<Json> context;
    double ratio = 0;
    std::uint64_t index = 0;
};
ZEMBROOK_RECORD(Sample,
    required<&R::id>("id"),
    defaulted<&R::on>("on"),
    optional_null<&R::part>("part"),
    optional_omit<&R::draft>("draft"),
    defaulted<&R::parts>("parts"),
    optional_null<&R::flavor>("flavor"),
    defaulted<&R::totals>("totals"),
    optional_omit<&R::context>("context"),
    defaulted<&R::ratio>("ratio"),
    defaulted<&R::index, AsUsize>("index"));

// The error text, or "" when the read succeeded.
template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string() : r.error();
}

struct Case {
    std::string text;
    std::string error;  // empty: reads
};

const Case kEnvelopeText[] = {
    {R"({"v":1,"t":"delta","seq":1})", ""},
    {R"({"seq":1,"t":"delta","v":-1,"note":null,"m":4294967295,"list":["a"]})", ""},
    {R"({"v":1,"t":"delta"})", "missing field `seq` at line 1 column 19"},
    {R"({"v":1,"t":"a","seq":1,"x":2})",
     "unknown field `x`, expected one of `v`, `t`, `seq`, `note`, `m`, `list` at line 1 column 26"},
    {R"({"v":1,"v":1,"t":"a","seq":1})", "duplicate field `v` at line 1 column 10"},
    {R"({"v":"1","t":"a","seq":1})", "invalid type: string \"1\", expected i64 at line 1 column 8"},
    {R"({"v":1,"t":"a","seq":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 23"},
    {R"({"v":1,"t":"a","seq":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 24"},
    {R"({"v":1,"t":"a","seq":1e0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 24"},
    {R"({"v":1,"t":"a","seq":1,"m":4294967296})",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 37"},
    {R"({"v":1,"t":"a","seq":1,"m":null})", "invalid type: null, expected u32 at line 1 column 31"},
    {R"({"v":9223372036854775808,"t":"a","seq":1})",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24"},
    {R"({"v":1,"t":"a","seq":1,"list":"a"})", "invalid type: string \"a\", expected a sequence at line 1 column 33"},
    {R"({"v":1,"t":"a","seq":1,"list":[1]})", "invalid type: integer `1`, expected a string at line 1 column 32"},
    {R"({"v":1,"t":"a","seq":1} x)", "trailing characters at line 1 column 25"},
    {"5", "invalid type: integer `5`, expected struct Envelope at line 1 column 1"},
    {"null", "invalid type: null, expected struct Envelope at line 1 column 4"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {R"({"\u0076":1,"t":"a","seq":1})", ""},
    {R"([1,"a",1,null,0,[]])", ""},
    {R"([1,"a",1,null])", ""},
    {R"([1,"a"])", "invalid length 2, expected struct Envelope with 6 elements at line 1 column 7"},
    {R"([1,"a",1])", "invalid length 3, expected struct Envelope with 6 elements at line 1 column 9"},
    {R"([1,"a",1,null,0,[],5])", "trailing characters at line 1 column 20"},
};

TEST(Record, StrictReaderNamesTheFaultAndWhereReadingStopped) {
    for (const auto& c : kEnvelopeText) {
        auto r = read<Envelope>(c.text);
        if (c.error.empty()) EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error();
        else EXPECT_EQ(error_of(r), c.error) << c.text;
    }
}

TEST(Record, ReadsTheFieldsItWasGiven) {
    auto e = read<Envelope>(R"({"seq":3,"t":"delta","v":-1,"note":"n","list":["a","b"]})");
    ASSERT_TRUE(e.has_value()) << e.error();
    EXPECT_EQ(e->v, -1);
    EXPECT_EQ(e->t, "delta");
    EXPECT_EQ(e->seq, 3u);
    EXPECT_EQ(e->note, "n");
    EXPECT_EQ(e->m, 0u);
    EXPECT_EQ(e->list, (std::vector<std::string>{"a", "b"}));
}

const Case kEnvelopeValue[] = {
    // The same rules over a value tree, without positions; an array that is
    // too long is refused by length, the text callers match for a tree.
    {R"({"v":1,"t":"delta"})", "missing field `seq`"},
    {R"({"v":1,"t":"a","seq":1,"x":2})", "unknown field `x`, expected one of `v`, `t`, `seq`, `note`, `m`, `list`"},
    {R"({"v":1,"t":"a","seq":-1})", "invalid value: integer `-1`, expected u64"},
    {R"([1,"a"])", "invalid length 2, expected struct Envelope with 6 elements"},
    {R"([1,"a",1,null,0,[],5])", "invalid length 7, expected fewer elements in array"},
    {R"("x")", "invalid type: string \"x\", expected struct Envelope"},
};

TEST(Record, ValueReaderFollowsTheSameRulesWithoutPositions) {
    for (const auto& c : kEnvelopeValue) {
        auto tree = Json::parse(c.text);
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(error_of(read_value<Envelope>(*tree)), c.error) << c.text;
    }
}

TEST(Record, LenientRecordSkipsUnknownKeysButNotRepeatedOnes) {
    auto s = read<Sample>(R"({"id":"a","zzz":{"deep":[1,{"x":null}]},"on":true})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_TRUE(s->on);
    EXPECT_EQ(read<Sample>(R"({"id":"a","id":"b"})").error(), "duplicate field `id` at line 1 column 14");
    // A skipped value is still read as JSON, its nesting limit included.
    std::string deep = R"({"id":"a","x":)" + std::string(130, '[') + std::string(130, ']') + "}";
    EXPECT_EQ(read<Sample>(deep).error(), "recursion limit exceeded at line 1 column 142");
    // The record is the first level: 127 more are read.
    std::string deepest = R"({"id":"a","x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_TRUE(read<Sample>(deepest).has_value());
}

TEST(Record, ArrayFormMayLeaveOffOnlyDefaultedFieldsAtTheEnd) {
    EXPECT_TRUE(read<Part>(R"(["x"])").has_value());
    EXPECT_EQ(read<Part>(R"(["x"])")->count, 7u);
    EXPECT_EQ(read<Part>(R"([])").error(), "invalid length 0, expected struct Part with 2 elements at line 1 column 2");
    // Optional fields without a default are required in the array form.
    EXPECT_EQ(read_value<Sample>(*Json::parse(R"(["a",true])")).error(),
              "invalid length 2, expected struct Sample with 10 elements");
}

TEST(Record, NumbersReadByTheirDeclaredType) {
    auto s = read<Sample>(R"({"id":"a","ratio":3,"index":18446744073709551615})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->ratio, 3.0);
    EXPECT_EQ(s->index, UINT64_MAX);
    EXPECT_EQ(read<Sample>(R"({"id":"a","index":-1})").error(),
              "invalid value: integer `-1`, expected usize at line 1 column 20");
    EXPECT_EQ(read<Sample>(R"({"id":"a","ratio":"3"})").error(),
              "invalid type: string \"3\", expected f64 at line 1 column 21");
}

TEST(Record, EnumerationsMatchTheirTextsExactly) {
    struct EnumCase {
        std::string text;
        bool from_value;
        std::string error;
    };
    const EnumCase cases[] = {
        {R"("spicy")", false, ""},
        {R"({"spicy":null})", false, ""},
        {R"("Spicy")", false, "unknown variant `Spicy`, expected `plain` or `spicy` at line 1 column 7"},
        {"2", false, "expected value at line 1 column 1"},
        {R"({"spicy":1})", false, "invalid type: integer `1`, expected unit at line 1 column 10"},
        {R"("spicy")", true, ""},
        {R"({"spicy":null})", true, ""},
        {R"("Spicy")", true, "unknown variant `Spicy`, expected `plain` or `spicy`"},
        {"2", true, "invalid type: integer `2`, expected string or map"},
        {R"({"spicy":null,"plain":null})", true, "invalid value: map, expected map with a single key"},
        {R"({"spicy":2})", true, "invalid type: integer `2`, expected unit"},
    };
    for (const auto& c : cases) {
        Result<Flavor> r = c.from_value ? read_value<Flavor>(*Json::parse(c.text)) : read<Flavor>(c.text);
        if (c.error.empty()) EXPECT_EQ(r.value_or(Flavor::plain), Flavor::spicy) << c.text;
        else EXPECT_EQ(error_of(r), c.error) << c.text << (c.from_value ? " (value)" : " (text)");
    }
}

TEST(Record, WritersKeepDeclarationOrderOrByteOrder) {
    Sample s;
    s.id = "a";
    s.part = Part{"p", 2};
    s.parts = {Part{"q", 1}};
    s.flavor = Flavor::spicy;
    s.totals = {{"b", -2}, {"a", 1}};
    s.context = *Json::parse(R"({"y":1,"x":[2.5]})");
    s.ratio = 0.5;
    EXPECT_EQ(write(s),
              R"({"id":"a","on":false,"part":{"name":"p","count":2},"parts":[{"name":"q","count":1}],)"
              R"("flavor":"spicy","totals":{"a":1,"b":-2},"context":{"x":[2.5],"y":1},"ratio":0.5,"index":0})");
    EXPECT_EQ(to_json(s).dump(),
              R"({"context":{"x":[2.5],"y":1},"flavor":"spicy","id":"a","index":0,"on":false,)"
              R"("part":{"count":2,"name":"p"},"parts":[{"count":1,"name":"q"}],"ratio":0.5,"totals":{"a":1,"b":-2}})");
    Sample bare;
    bare.id = "b";
    // None is null or left out, field by field.
    EXPECT_EQ(write(bare),
              R"({"id":"b","on":false,"part":null,"parts":[],"flavor":null,"totals":{},"ratio":0.0,"index":0})");
    EXPECT_EQ(write_pretty(Part{"x", 1}), "{\n  \"name\": \"x\",\n  \"count\": 1\n}");
}

TEST(Record, WrittenRecordsReadBack) {
    Sample s;
    s.id = "quote\" and \\ and \x01";
    s.draft = "d";
    s.parts = {Part{"q", 0}, Part{"r", 3}};
    s.flavor = Flavor::plain;
    s.ratio = 1e-7;
    auto back = read<Sample>(write(s));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(write(*back), write(s));
    auto from_tree = read_value<Sample>(to_json(s));
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
    EXPECT_EQ(write(*from_tree), write(s));
}

}  // namespace
}  // namespace zembrook::codec::testing
