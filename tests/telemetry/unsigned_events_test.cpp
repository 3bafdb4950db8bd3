// The catalogue of events the page may report, and the rebuilding of their
// properties: the names that pass, the allowlists' value kinds, the failure
// rule's additions and the names passed on unchanged.

#include <gtest/gtest.h>

#include <string>

#include "codec/json.hpp"
#include "telemetry/unsigned_events.hpp"

namespace zembrook {
namespace {

codec::Json json(std::string_view text) { return codec::Json::parse(text).value(); }

TEST(UnsignedEvents, OnlyCataloguedNamesPassExactly) {
    struct Case {
        std::string_view name;
        bool catalogued;
    };
    const Case cases[] = {
        {"desktop.app_opened", true},
        {"desktop.window_first_paint", true},
        {"desktop.account_state_failed", true},
        {"desktop.webview_unresponsive_answered", true},  // 37 bytes
        {"desktop.app_opened ", false},
        {"Desktop.app_opened", false},
        {"DESKTOP.APP_OPENED", false},
        {"desktop.not_in_the_catalogue", false},
        {"desktop.", false},
        {"", false},
        {"desktop.app_open", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_unsigned_desktop_event(c.name), c.catalogued) << c.name;
    EXPECT_TRUE(is_claude_code_event("desktop.claude_code_update_failed"));
    EXPECT_FALSE(is_claude_code_event("desktop.update_failed"));
}

TEST(UnsignedEvents, PropertiesAreRebuiltByTheNamesRule) {
    struct Case {
        std::string_view name;
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        // allowlist: unknown keys and values of the wrong kind are dropped
        {"desktop.ui_pressed", R"({"control":"send","screen":"Chat","extra":1})", R"({"control":"send"})"},
        {"desktop.tune_kept", R"({"values":-1,"scenes":2.5,"resources":3})", R"({"resources":3})"},
        {"desktop.tune_kept", R"({"values":18446744073709551615,"scenes":0,"resources":1.0})",
         R"({"scenes":0,"values":18446744073709551615})"},
        {"desktop.failure_shown", R"({"action":"retry","code":"godot.warm_failed"})",
         R"({"action":"retry","code":"godot.warm_failed"})"},
        {"desktop.agent_access_changed", R"({"on":"true"})", R"({})"},
        {"desktop.ui_pressed", "null", "{}"},
        // cleared, and the names with rules of their own keep nothing yet
        {"desktop.export_failed", R"({"reason":"x","detail":"y"})", "{}"},
        {"desktop.next_session_notice_opened", R"({"a":"b"})", "{}"},
        {"desktop.brief_answered", R"({"kind":"2d"})", "{}"},
        // unchanged, whatever the value's type
        {"desktop.startup_timing", "[1,2]", "[1,2]"},
        {"desktop.claude_code_update_failed", R"({"reason":"x: /home/a"})", R"({"reason":"x: /home/a"})"},
        {"desktop.first_conversation_shown", R"({"n":1})", R"({"n":1})"},
        // the failure rule
        {"desktop.play_failed", R"({"reason":"play_spawn_failed:boom","surface":"chat","detail":"at /home/me/x"})",
         R"({"detail":"at [path]","reason":"play_spawn_failed","surface":"chat"})"},
        {"desktop.play_failed", R"({"surface":"Chat"})", R"({"reason":"other"})"},
        {"desktop.first_project_failed",
         R"({"reason":"create_failed","diagnostic":"open (os error 13) underOneDrive=true","folder":"chosen"})",
         R"({"diagnostic":"open (os error 13) underOneDrive=true","folder":"chosen","osError":13,"reason":"create_failed","underOneDrive":true})"},
        {"desktop.first_project_failed", R"({"reason":"x","diagnostic":"(os error 42949672950) underOneDrive=no"})",
         R"({"diagnostic":"(os error 42949672950) underOneDrive=no","reason":"x"})"},
        {"desktop.first_project_failed", R"({"reason":"x","diagnostic":"(os error 13","folder":"elsewhere"})",
         R"({"diagnostic":"(os error 13","reason":"x"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_unsigned_event_properties(c.name, json(c.input)), json(c.expected)) << c.name << " " << c.input;
}

TEST(UnsignedEvents, IdentifierKindsCountBytes) {
    const std::string forty(40, 'a'), ninety_six(96, 'a');
    EXPECT_TRUE(as_identifier_text(codec::Json(forty)));
    EXPECT_FALSE(as_identifier_text(codec::Json(forty + "a")));
    EXPECT_TRUE(as_dotted_identifier_text(codec::Json(ninety_six)));
    EXPECT_FALSE(as_dotted_identifier_text(codec::Json(ninety_six + "a")));
    EXPECT_FALSE(as_identifier_text(codec::Json("a.b")));
    EXPECT_TRUE(as_dotted_identifier_text(codec::Json("a.b")));
    EXPECT_FALSE(as_identifier_text(codec::Json("1a")));
    EXPECT_FALSE(as_identifier_text(codec::Json("")));
    EXPECT_FALSE(as_identifier_text(codec::Json(7)));
}

}  // namespace
}  // namespace zembrook
