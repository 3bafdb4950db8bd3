// The TypeScript form of what travels: plain types, records by name with
// their declarations gathered once, enumerations as unions of their texts.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/asset_answers.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec::testing {
namespace {

enum class Kind { ask, build, quoted };
ZEMBROOK_ENUM(Kind, {Kind::ask, "ask"}, {Kind::build, "build"}, {Kind::quoted, "say \"hi\""});

struct Leaf {
    std::string name;
};
ZEMBROOK_RECORD(Leaf, required<&R::name>("name"));

// Every kind of field, a key that is not an identifier, and a field codec of
// its own.
struct Shapes {
    std::string id;
    std::optional<std::int64_t> size;
    std::optional<Leaf> leaf;
    std::optional<std::string> note;
    std::uint32_t count = 0;
    std::optional<std::int64_t> code;
    std::vector<Kind> kinds;
    std::uint64_t index = 0;
    std::string type;
};
ZEMBROOK_RECORD(Shapes,
    required<&R::id>("id"),
    optional_null<&R::size>("size"),
    optional_null<&R::leaf>("leaf"),
    optional_omit<&R::note>("note"),
    defaulted<&R::count>("count"),
    defaulted<&R::code>("code"),
    omit_empty<&R::kinds>("kinds"),
    required<&R::index, AsUsize>("index"),
    required<&R::type>("content-type"));

// A record that holds itself.
struct Tree {
    std::string label;
    std::vector<Tree> children;
};
ZEMBROOK_RECORD(Tree, required<&R::label>("label"), omit_empty<&R::children>("children"));

struct Nothing {};
ZEMBROOK_RECORD(Nothing);

template <class T>
std::string ts(TsDeclarations& declarations) {
    TsWriter w(declarations);
    ts_type<T>(w);
    return w.take();
}

template <class T>
std::string ts() {
    TsDeclarations declarations;
    return ts<T>(declarations);
}

TEST(TsWriter, PlainTypes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ts<std::string>(), "string"},
        {ts<bool>(), "boolean"},
        {ts<std::uint32_t>(), "number"},
        {ts<std::uint64_t>(), "number"},
        {ts<std::int64_t>(), "number"},
        {ts<Usize>(), "number"},
        {ts<double>(), "number"},
        {ts<Json>(), "JsonValue"},
        {ts<std::optional<std::string>>(), "string | null"},
        // JsonValue takes null already.
        {ts<std::optional<Json>>(), "JsonValue"},
        {ts<std::vector<std::string>>(), "string[]"},
        {ts<std::vector<std::vector<bool>>>(), "boolean[][]"},
        {ts<std::vector<std::optional<std::uint64_t>>>(), "(number | null)[]"},
        {ts<std::optional<std::vector<std::string>>>(), "string[] | null"},
        {ts<std::map<std::string, std::string>>(), "{ [key: string]: string }"},
        {ts<std::map<std::string, std::optional<Json>>>(), "{ [key: string]: JsonValue }"},
        {ts<std::vector<std::map<std::string, std::optional<bool>>>>(), "{ [key: string]: boolean | null }[]"},
        {ts<Leaf>(), "Leaf"},
        {ts<std::optional<std::vector<Leaf>>>(), "Leaf[] | null"},
        {ts<Kind>(), "Kind"},
        {ts<std::vector<Kind>>(), "Kind[]"},
        // A codec of its own gives its form.
        {ts<std::vector<DownloadPauseReason>>(), R"(("network" | "drive_missing" | "game_running")[])"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(TsWriter, RecordsAreDeclaredOnceWithTheirNestedTypes) {
    TsDeclarations d;
    TsWriter w(d);
    ts_type<std::vector<Shapes>>(w);
    w.text(" / ");
    ts_type<Shapes>(w);
    EXPECT_EQ(w.str(), "Shapes[] / Shapes");
    // Only the names the text itself uses, not those inside declarations.
    EXPECT_EQ(w.names_used(), (std::set<std::string, std::less<>>{"Shapes"}));
    EXPECT_TRUE(d.errors.empty());
    ASSERT_EQ(d.texts.size(), 3u);
    EXPECT_EQ(d.texts["Shapes"],
              "export interface Shapes {\n"
              "  id: string;\n"
              "  size: number | null;\n"
              "  leaf: Leaf | null;\n"
              "  note?: string | null;\n"
              "  count?: number;\n"
              "  code?: number | null;\n"
              "  kinds?: Kind[];\n"
              "  index: number;\n"
              "  \"content-type\": string;\n"
              "}");
    EXPECT_EQ(d.texts["Leaf"], "export interface Leaf {\n  name: string;\n}");
    EXPECT_EQ(d.texts["Kind"], R"(export type Kind = "ask" | "build" | "say \"hi\"";)");
}

TEST(TsWriter, SelfHoldingAndEmptyRecords) {
    TsDeclarations d;
    EXPECT_EQ(ts<Tree>(d), "Tree");
    EXPECT_EQ(ts<Nothing>(d), "Nothing");
    EXPECT_EQ(d.texts["Tree"], "export interface Tree {\n  label: string;\n  children?: Tree[];\n}");
    // An empty interface would take any value but null.
    EXPECT_EQ(d.texts["Nothing"], "export type Nothing = Record<string, never>;");
    EXPECT_TRUE(d.errors.empty());
}

}  // namespace

// Two records of one name: the same shape is one type to the page, another
// shape is an error; a name TypeScript cannot take is an error too.
namespace first {
struct Twin {
    std::string a;
};
ZEMBROOK_RECORD(Twin, required<&R::a>("a"));
struct Other {
    bool b = false;
};
ZEMBROOK_RECORD(Other, required<&R::b>("b"));
}  // namespace first
namespace second {
struct Twin {
    std::string a;
};
ZEMBROOK_RECORD(Twin, required<&R::a>("a"));
struct Other {
    std::string b;
};
ZEMBROOK_RECORD(Other, required<&R::b>("b"));
struct Spaced {
    std::string a;
};
[[maybe_unused]] constexpr auto describe(const Spaced*) { return record<Spaced>("Two words", required<&Spaced::a>("a")); }
}  // namespace second

namespace {

TEST(TsWriter, OneNameIsOneShape) {
    TsDeclarations d;
    ts<first::Twin>(d);
    ts<second::Twin>(d);
    EXPECT_TRUE(d.errors.empty());
    ts<first::Other>(d);
    ts<second::Other>(d);
    ts<second::Spaced>(d);
    EXPECT_EQ(d.errors, (std::vector<std::string>{"two different types are named Other",
                                                  "not a TypeScript name: Two words"}));
}

}  // namespace
}  // namespace zembrook::codec::testing
