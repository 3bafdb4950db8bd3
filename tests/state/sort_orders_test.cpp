#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "state/sort_orders.hpp"

namespace zembrook {
namespace {

using codec::Json;
using Texts = std::vector<std::string>;

std::vector<Json> parse_all(const Texts& texts) {
    std::vector<Json> values;
    for (const auto& t : texts) values.push_back(Json::parse(t).value());
    return values;
}

Texts dump_all(const std::vector<Json>& values) {
    Texts texts;
    for (const auto& v : values) texts.push_back(v.dump());
    return texts;
}

struct JsonCase {
    const char* what;
    Texts input;
    Texts sorted;
};

void expect_json_order(const JsonCase& c, bool (*rule)(const Json&, const Json&)) {
    auto values = parse_all(c.input);
    stable_sort_by(values, rule);
    EXPECT_EQ(dump_all(values), dump_all(parse_all(c.sorted))) << c.what;
}

TEST(SortOrders, PlaytestErrorsBeforeWarningsLargestCountFirst) {
    const JsonCase cases[] = {
        {"classes and counts",
         {R"({"kind":"warning","count":9})", R"({"kind":"error","count":1})", R"({"kind":"error"})",
          R"({"kind":"warning","count":2})"},
         {R"({"kind":"error","count":1})", R"({"kind":"error"})", R"({"kind":"warning","count":9})",
          R"({"kind":"warning","count":2})"}},
        {"unusable counts keep their places after usable ones",
         {R"({"kind":"error","count":-1,"n":1})", R"({"kind":"error","count":2.5,"n":2})",
          R"({"kind":"error","count":3})", R"({"kind":"error","n":3})"},
         {R"({"kind":"error","count":3})", R"({"kind":"error","count":-1,"n":1})",
          R"({"kind":"error","count":2.5,"n":2})", R"({"kind":"error","n":3})"}},
        {"not a warning: other kinds, missing kinds, non-objects",
         {R"({"kind":"Warning","count":1})", R"({"kind":"warning","count":5})", R"(7)", R"({"count":4})"},
         {R"({"count":4})", R"({"kind":"Warning","count":1})", R"(7)", R"({"kind":"warning","count":5})"}},
        {"ties keep input order",
         {R"({"kind":"error","count":2,"n":1})", R"({"kind":"error","count":2,"n":2})"},
         {R"({"kind":"error","count":2,"n":1})", R"({"kind":"error","count":2,"n":2})"}},
    };
    for (const auto& c : cases) expect_json_order(c, playtest_error_before);
}

TEST(SortOrders, ReproductionsAndReportsNewestFirst) {
    const JsonCase reproductions[] = {
        {"finish times",
         {R"({"finishedAt":"2024-05-02T10:00:00Z"})", R"({"id":1})", R"({"finishedAt":"2024-05-03T08:00:00Z"})"},
         {R"({"finishedAt":"2024-05-03T08:00:00Z"})", R"({"finishedAt":"2024-05-02T10:00:00Z"})", R"({"id":1})"}},
        {"missing and non-text times keep their order",
         {R"({"finishedAt":5})", R"({"id":2})", R"({"finishedAt":"a"})"},
         {R"({"finishedAt":"a"})", R"({"finishedAt":5})", R"({"id":2})"}},
    };
    for (const auto& c : reproductions) expect_json_order(c, reproduction_before);
    const JsonCase reports[] = {
        {"creation times, missing last",
         {R"({"createdAt":"2024-01-01"})", R"({"n":1})", R"({"createdAt":"2024-03-01"})", R"({"createdAt":null})"},
         {R"({"createdAt":"2024-03-01"})", R"({"createdAt":"2024-01-01"})", R"({"n":1})", R"({"createdAt":null})"}},
    };
    for (const auto& c : reports) expect_json_order(c, research_report_before);
}

TEST(SortOrders, FrustrationSignalsByRank) {
    ControlNamer control = [](const Json& signal) {
        const auto* name = signal.find("control");
        return name != nullptr && name->as_string() ? *name->as_string() : std::string("Button");
    };
    struct LabelCase { const char* signal; const char* label; int rank; };
    const LabelCase labels[] = {
        {R"({"kind":" dead ","control":"Play"})", "dead click on Play", 0},
        {R"({"kind":"rage"})", "rage clicks on Button", 1},
        {R"({"kind":"thrash"})", "thrashed cursor on Button", 2},
        {R"({"kind":"burst"})", "burst on Button", 2},
        {R"({"kind":"  ","control":"dead clicker"})", "dead clicker", 0},
        {R"({"control":"Go"})", "Go", 2},
    };
    for (const auto& c : labels) {
        auto label = frustration_signal_label(Json::parse(c.signal).value(), control);
        EXPECT_EQ(label, c.label) << c.signal;
        EXPECT_EQ(rank_frustration_signal(label), c.rank) << c.signal;
    }
    auto signals = parse_all({R"({"kind":"thrash"})", R"({"kind":"burst"})", R"({"kind":"rage"})",
                              R"({"kind":"dead"})", R"({"kind":"rage","n":2})"});
    stable_sort_by(signals, [&](const Json& a, const Json& b) { return session_frustration_before(a, b, control); });
    EXPECT_EQ(dump_all(signals), dump_all(parse_all({R"({"kind":"dead"})", R"({"kind":"rage"})",
                                                     R"({"kind":"rage","n":2})", R"({"kind":"thrash"})",
                                                     R"({"kind":"burst"})"})));

    std::vector<BuildFrustration> findings = {
        {"b2", "thrashed cursor on A"}, {"b1", "rage clicks on B"}, {"b2", "dead click on C"},
        {"b1", "dead click on D"},      {"b2", "x on E"},
    };
    auto builds = builds_in_first_appearance(findings);
    EXPECT_EQ(builds, (Texts{"b2", "b1"}));
    stable_sort_by(findings, [&](const auto& a, const auto& b) { return build_frustration_before(builds, a, b); });
    Texts order;
    for (const auto& f : findings) order.push_back(f.build + ":" + f.label);
    EXPECT_EQ(order, (Texts{"b2:dead click on C", "b2:thrashed cursor on A", "b2:x on E", "b1:dead click on D",
                            "b1:rage clicks on B"}));
}

TEST(SortOrders, AssetLibraryLatestFirstThenById) {
    struct Entry { std::string id; std::string added_at; };
    std::vector<Entry> entries = {
        {"asset_b", "2024-05-01T12:00:00+02:00"},
        {"asset_c", "2024-05-01T09:00:00Z"},
        {"asset_a", "2024-05-01T10:00:00.000+00:00"},
        {"asset_d", "2024-05-01T10:00:00.5Z"},
    };
    stable_sort_by(entries, asset_library_before<Entry>);
    Texts ids;
    for (const auto& e : entries) ids.push_back(e.id);
    // asset_b and asset_a name the same instant with different offsets.
    EXPECT_EQ(ids, (Texts{"asset_d", "asset_a", "asset_b", "asset_c"}));
    EXPECT_FALSE(parse_rfc3339_instant("2024-02-30T00:00:00Z").has_value());
    EXPECT_FALSE(parse_rfc3339_instant("2024-05-01T10:00:00").has_value());
    EXPECT_EQ(parse_rfc3339_instant("1970-01-01T01:00:00+01:00"), (Instant{0, 0}));
}

TEST(SortOrders, PathOrders) {
    struct Case {
        const char* rule;
        bool (*before)(std::string_view, std::string_view);
        Texts input;
        Texts sorted;
    };
    const Case cases[] = {
        {"shallow", shallow_path_before, {"a/b", "b", "a/a", "c"}, {"b", "c", "a/a", "a/b"}},
        {"deep", deep_path_before, {"a/b", "a/b/c", "a/y", "z/y"}, {"a/b/c", "z/y", "a/y", "a/b"}},
        {"zip", zip_path_before, {"x\\y", "x/y", "a", "x/y/z"}, {"a", "x/y", "x\\y", "x/y/z"}},
    };
    for (const auto& c : cases) {
        auto list = c.input;
        stable_sort_by(list, [&](const std::string& a, const std::string& b) { return c.before(a, b); });
        EXPECT_EQ(list, c.sorted) << c.rule;
    }
    std::vector<std::filesystem::path> entries = {"/p/b.txt", "/q/B.txt", "/a/z", "/z/a"};
    stable_sort_by(entries, dir_entry_name_before);
    EXPECT_EQ(entries, (std::vector<std::filesystem::path>{"/q/B.txt", "/z/a", "/p/b.txt", "/a/z"}));
}

TEST(SortOrders, BlenderSlotsEarliestStampFirst) {
    std::vector<std::unique_ptr<BlenderSlotStamp>> slots;
    for (auto [seconds, nanos] : {std::pair{5, 1u}, std::pair{4, 9u}, std::pair{5, 0u}, std::pair{4, 9u}}) {
        slots.push_back(std::make_unique<BlenderSlotStamp>());
        slots.back()->seconds = seconds;
        slots.back()->nanoseconds = nanos;
    }
    const auto* tie_first = slots[1].get();
    stable_sort_by(slots, [](const auto& a, const auto& b) { return blender_slot_before(*a, *b); });
    EXPECT_EQ(slots[0].get(), tie_first);
    Texts order;
    for (const auto& s : slots) order.push_back(std::to_string(s->seconds) + "." + std::to_string(s->nanoseconds));
    EXPECT_EQ(order, (Texts{"4.9", "4.9", "5.0", "5.1"}));
}

TEST(SortOrders, MatchingNamesFirst) {
    Texts names = {"car", "RedCar2", "Red_Car", "red-car.blend", "truck"};
    auto wanted = normal_form_of_name("Red Car");
    EXPECT_EQ(wanted, "redcar");
    stable_sort_by(names, [&](const std::string& a, const std::string& b) { return matching_name_first(wanted, a, b); });
    EXPECT_EQ(names, (Texts{"Red_Car", "car", "RedCar2", "red-car.blend", "truck"}));
    EXPECT_EQ(normal_form_of_name("Épée 2"), "pe2");
}

}  // namespace
}  // namespace zembrook
