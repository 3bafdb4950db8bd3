#include "lifecycle/launch_plan_step.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zembrook::lifecycle {
namespace {

codec::Json json(std::string_view text) { return codec::Json::parse(text).value(); }

constexpr std::string_view kFeatureList =
    "game, steam, export, playtests, website, video_studio, ad_cuts, social_posts, ads";

struct RefusalCase {
    std::string step;
    std::size_t position;
    std::string error;
};

TEST(LaunchPlanStep, RefusesWithTheFirstFailingFieldNamed) {
    const std::string list(kFeatureList);
    const RefusalCase cases[] = {
        {R"("a text")", 0, "bad_request: step 1 is an object."},
        {"[1]", 4, "bad_request: step 5 is an object."},
        {R"({"title":"t","request":"r"})", 0, "bad_request: steps[0].feature is required."},
        {R"({"feature":"   ","title":"t","request":"r"})", 0, "bad_request: steps[0].feature is required."},
        {R"({"feature":"valve","title":"t","request":"r"})", 2,
         "bad_request: steps[2].feature cannot be valve. Valve's steps are the developer's presses in Steamworks; "
         "the app adds them to the plan and dates them. Leave them out."},
        {R"({"feature":"Steam","title":"t","request":"r"})", 0,
         "bad_request: steps[0].feature is one of " + list + ", not \"Steam\"."},
        {R"({"feature":"a\"b\\c","title":"t","request":"r"})", 1,
         "bad_request: steps[1].feature is one of " + list + ", not \"a\\\"b\\\\c\"."},
        {R"({"feature":"abcdefghijklmnopqrstu","title":"t"})", 0,
         "bad_request: steps[0].feature is longer than 20 characters."},
        // A missing title is named even when the request is missing too.
        {R"({"feature":"game"})", 0, "bad_request: steps[0].title is required."},
        {R"({"feature":"game","title":7,"request":"r"})", 0, "bad_request: steps[0].title is required."},
        {R"({"feature":"game","title":"t","due":"2026-02-30","request":"r"})", 3,
         "bad_request: steps[3].due is a day as YYYY-MM-DD, not 2026-02-30."},
        {R"({"feature":"game","title":"t","due":"2026-1-05","request":"r"})", 0,
         "bad_request: steps[0].due is a day as YYYY-MM-DD, not 2026-1-05."},
        {R"({"feature":"game","title":"t","due":20260105,"request":"r"})", 0,
         "bad_request: steps[0].due is a day as YYYY-MM-DD, not 20260105."},
        {R"({"feature":"game","title":"t"})", 0, "bad_request: steps[0].request is required."},
        {R"({"feature":"ads","title":"t","request":"r","cost":")" + std::string(301, 'c') + R"("})", 0,
         "bad_request: steps[0].cost is longer than 300 characters."},
        {R"({"feature":"ads","title":"t","request":"r","expect":")" + std::string(401, 'e') + R"("})", 0,
         "bad_request: steps[0].expect is longer than 400 characters."},
    };
    for (const auto& c : cases) {
        auto step = parse_launch_plan_step(json(c.step), c.position);
        ASSERT_FALSE(step.has_value()) << c.step;
        EXPECT_EQ(step.error(), c.error) << c.step;
    }
}

TEST(LaunchPlanStep, LengthsCountCharactersAfterCollapsingWhiteSpace) {
    // 160 two-byte characters fit the title; spaces around and inside collapse first.
    std::string title;
    for (int i = 0; i < 160; ++i) title += "é";
    auto step = parse_launch_plan_step(
        json(R"({"feature":"steam","title":"  )" + title + R"(  ","request":"a \n\t  b","cost":"  "})"), 0);
    ASSERT_TRUE(step.has_value()) << step.error();
    EXPECT_EQ(step->title, title);
    EXPECT_EQ(step->request, "a b");
    EXPECT_EQ(step->cost, std::nullopt);

    auto too_long = parse_launch_plan_step(
        json(R"({"feature":"steam","title":")" + title + R"(é","request":"r"})"), 0);
    EXPECT_EQ(too_long.error(), "bad_request: steps[0].title is longer than 160 characters.");
}

TEST(LaunchPlanStep, KeepsSixGoodSourcesAndOnlyWebAddresses) {
    auto step = parse_launch_plan_step(json(R"({
        "feature":"social_posts","id":"  s-1 ","title":"Post","due":"2028-02-29","request":"Write it",
        "expect":"Likes",
        "sources":[
          {"label":"one","url":" https://a.example/x "},
          {"url":"https://no-label.example"},
          {"label":"  three   words ","url":"ftp://b.example"},
          {"label":"four","url":"http://c.example/a b"},
          {"label":"five","url":7},
          "six as text",
          {"label":"six"},
          {"label":"seven","url":"http://d.example"},
          {"label":"eight"}
        ]})"),
                                       0);
    ASSERT_TRUE(step.has_value()) << step.error();
    const std::vector<growth::LaunchPlanSource> expected = {
        {"one", "https://a.example/x"}, {"three words", std::nullopt}, {"four", std::nullopt},
        {"five", std::nullopt},         {"six", std::nullopt},         {"seven", "http://d.example"},
    };
    EXPECT_EQ(step->sources, expected);
    EXPECT_EQ(step->id, "s-1");
    EXPECT_EQ(step->due, "2028-02-29");
    EXPECT_EQ(step->expect, "Likes");
    EXPECT_EQ(step->cost, std::nullopt);
}

TEST(LaunchPlanStep, IgnoresBlankOrNonTextIdsAndNonArraySources) {
    for (std::string_view id : {R"("   ")", "12", "null", "{}"}) {
        auto step = parse_launch_plan_step(
            json(R"({"feature":"game","title":"t","request":"r","sources":{"label":"x"},"id":)" + std::string(id) +
                 "}"),
            0);
        ASSERT_TRUE(step.has_value()) << id;
        EXPECT_EQ(step->id, std::nullopt) << id;
        EXPECT_TRUE(step->sources.empty()) << id;
    }
}

TEST(LaunchPlanStep, CutsLongSourceLabels) {
    auto source = growth::read_plan_source(json(R"({"label":")" + std::string(170, 'l') + R"("})"));
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->label, std::string(160, 'l'));
    EXPECT_FALSE(growth::read_plan_source(json(R"({"label":"  \n "})")).has_value());
}

}  // namespace
}  // namespace zembrook::lifecycle
