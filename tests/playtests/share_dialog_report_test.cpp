#include <gtest/gtest.h>

#include "playtests/share_dialog_report.hpp"

namespace zembrook::playtests {
namespace {

TEST(ShareDialogReport, StepsDurationsAndWhichErrorsAreWorthAnEvent) {
    struct Case {
        ShareDialogReport report;
        std::string event;  // "" for none, "!" + error for a refusal
        std::string properties;
    };
    const Case cases[] = {
        {{true, "presets", {}, {}}, "!playtest_share_step_unknown", ""},
        {{false, "preset", "x", {}}, "!playtest_share_step_unknown", ""},
        {{true, "link_shown", "ignored", {}}, "desktop.playtest_share_closed", R"({"ms":0,"step":"link_shown"})"},
        {{true, "open", {}, 90000000}, "desktop.playtest_share_closed", R"({"ms":86399999,"step":"open"})"},
        {{false, "survey", "play_pack_cancelled", 5}, "", ""},
        {{false, "survey", "  ", 5}, "", ""},
        {{false, "survey", {}, 5}, "", ""},
        {{false, "survey", "play_pack_cancelled ", 5}, "desktop.playtest_share_failed", ""},
    };
    for (const auto& c : cases) {
        auto event = share_dialog_event(c.report);
        std::string label = c.report.step + " " + c.report.error.value_or("-");
        if (c.event.starts_with('!')) {
            EXPECT_EQ(event ? std::string("event") : event.error(), c.event.substr(1)) << label;
            continue;
        }
        ASSERT_TRUE(event) << label << event.error();
        EXPECT_EQ(*event ? (*event)->first : std::string(), c.event) << label;
        if (!c.properties.empty()) {
            EXPECT_EQ((*event)->second.dump(), c.properties) << label;
        }
        if (c.event == "desktop.playtest_share_failed") {
            EXPECT_EQ((*event)->second.find("ms")->dump(), "5") << label;
            EXPECT_NE((*event)->second.find("reason"), nullptr) << label;
        }
    }
}

}  // namespace
}  // namespace zembrook::playtests
