#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "play/play_runs.hpp"
#include "play/run_instance.hpp"

namespace zembrook::play {
namespace {

using Texts = std::vector<std::string>;

TEST(ReadRunInstance, EveryElementGivesOneEntryWithItsFeatureTexts) {
    struct Case {
        const char* element;
        Texts features;
    };
    const Case cases[] = {
        {R"({"features":["mobile","demo"],"args":"--fullscreen"})", {"mobile", "demo"}},
        {R"({"features":["a",3,null,"","b"]})", {"a", "", "b"}},
        {R"({"features":"mobile"})", {}},
        {R"({})", {}},
        {R"([1,2])", {}},
        {R"("text")", {}},
    };
    const Texts engine = {"--remote-debug", "tcp://127.0.0.1:6007"};
    const bridge::PluginArgs plugin{{"--verbose"}, {"level=2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        auto entry = read_run_instance(codec::Json::parse(c.element).value(), engine, plugin);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->engine_args, (Texts{"--remote-debug", "tcp://127.0.0.1:6007", "--verbose"}));
        EXPECT_EQ(entry->user_args, Texts{"level=2"});
        EXPECT_EQ(entry->features, c.features);
        EXPECT_TRUE(entry->extra_instances.empty());
    }
}

TEST(PlayRuns, NothingIsWatchedSoNoDebuggerSetUpIsAsked) {
    EXPECT_EQ(current_watched_run_kind(), kNoWatchedRun);
    EXPECT_EQ(ask_editor_debug_launch(nullptr), std::nullopt);
}

TEST(AddSurfaceProperty, OnlyObjectsGainTheSetSurface) {
    struct Case {
        std::optional<std::string> surface;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"editor_dock", R"({"colour":"#000000"})", R"({"colour":"#000000","surface":"editor_dock"})"},
        {"editor_dock", R"({"surface":"old"})", R"({"surface":"editor_dock"})"},
        {"editor_dock", R"([1])", R"([1])"},
        {"editor_dock", R"("x")", R"("x")"},
        {std::nullopt, R"({"colour":"#000000"})", R"({"colour":"#000000"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        set_surface_name(c.surface);
        EXPECT_EQ(add_surface_property(codec::Json::parse(c.value).value()), codec::Json::parse(c.expected).value());
    }
    set_surface_name(std::nullopt);
}

}  // namespace
}  // namespace zembrook::play
