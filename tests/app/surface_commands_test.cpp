#include <gtest/gtest.h>

#include "app/command_families.hpp"
#include "ipc/dispatcher.hpp"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "account/sign_in_poll_nudge.hpp"
#include "base/text_tokens.hpp"
#include "codec/record.hpp"
#include "play/after_play_flag.hpp"
#include "diagnostics/server_clock.hpp"
#include "telemetry/screen_event.hpp"
#include "support/test_host.hpp"
#include "playtests/playtest_notice_wake.hpp"
#include "state/local_db.hpp"
#include "support/child_process.hpp"

namespace zembrook::ipc::testing {
namespace {

[[maybe_unused]] const bool kSurfaceCommandsInstalled = install_command_table(app::command_families());

struct Case {
    std::string command;
    std::string payload;
    std::string answer;
};

void expect_answers(Host& host, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        auto call = host.invoke(c.command, c.payload);
        ASSERT_TRUE(call.handled) << c.command;
        EXPECT_EQ(Host::text_of(call), c.answer) << c.command << " " << c.payload;
    }
}

TEST(SurfaceCommands, BrowserHostIsAlwaysFalse) {
    Host host;
    expect_answers(host, {{"browser_host", "{}", R"({"browser":false})"},
                          {"browser_host", R"({"browser":true,"x":[1]})", R"({"browser":false})"}});
}

TEST(SurfaceCommands, ClockStatusCountsOverThreeHundredSecondsAsWrong) {
    Host host;
    struct ClockCase {
        std::optional<std::int64_t> offset;
        std::string answer;
    };
    const ClockCase cases[] = {
        {std::nullopt, R"({"offsetS":null,"wrong":false})"}, {0, R"({"offsetS":0,"wrong":false})"},
        {300, R"({"offsetS":300,"wrong":false})"},           {-300, R"({"offsetS":-300,"wrong":false})"},
        {301, R"({"offsetS":301,"wrong":true})"},            {-301, R"({"offsetS":-301,"wrong":true})"},
    };
    for (const auto& c : cases) {
        set_server_clock_offset(c.offset);
        auto call = host.invoke("clock_status");
        EXPECT_EQ(Host::text_of(call), c.answer);
    }
    set_server_clock_offset(std::nullopt);
}

TEST(SurfaceCommands, ServerClockComesFromAReadableDateHeader) {
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 25:49:37 GMT"), std::nullopt);
    set_server_clock_offset(std::nullopt);
    note_server_clock(std::nullopt);
    note_server_clock("not a date");
    EXPECT_EQ(server_clock_offset(), std::nullopt);
    note_server_clock("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(server_clock_offset().has_value());
    EXPECT_GT(*server_clock_offset(), 0);
    set_server_clock_offset(std::nullopt);
}

TEST(SurfaceCommands, FlagsTakeTheirArgumentAndAMissingOneChangesNothing) {
    Host host;
    set_after_play(false);
    expect_answers(host, {{"note_after_play", R"({"on":true})", "null"}});
    EXPECT_TRUE(after_play());
    expect_answers(host, {{"note_after_play", R"({})",
                           R"(error: "invalid args `on` for command `note_after_play`: command note_after_play missing required key on")"}});
    EXPECT_TRUE(after_play());
    expect_answers(host, {{"note_after_play", R"({"on":false})", "null"}});
    EXPECT_FALSE(after_play());
    expect_answers(host, {{"note_window_shows_chat", R"({"shows":true})", "null"}});
}

TEST(SurfaceCommands, EachMintedOperationIdIsANewVersionFourUuid) {
    Host host;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto call = host.invoke("mint_director_operation_id");
        auto id = codec::read<std::string>(Host::text_of(call));
        ASSERT_TRUE(id.has_value()) << Host::text_of(call);
        EXPECT_TRUE(is_canonical_uuid_v4(*id)) << *id;
        EXPECT_TRUE(seen.insert(*id).second) << *id;
    }
}

TEST(SurfaceCommands, TwoNudgesBeforeThePollLooksMakeOneCheck) {
    Host host;
    (void)take_sign_in_poll_nudge();
    expect_answers(host, {{"nudge_sign_in_poll", "{}", "null"}, {"nudge_sign_in_poll", "{}", "null"}});
    EXPECT_TRUE(take_sign_in_poll_nudge());
    EXPECT_FALSE(take_sign_in_poll_nudge());
}

TEST(SurfaceCommands, WakesThePlaytestNoticeWorkerOnlyWhenItListens) {
    Host host;
    expect_answers(host, {{"wake_playtest_notices", "{}", "null"}});
    int wakes = 0;
    set_playtest_notice_channel([&] { ++wakes; });
    expect_answers(host, {{"wake_playtest_notices", "{}", "null"}});
    set_playtest_notice_channel(nullptr);
    EXPECT_EQ(wakes, 1);
}

TEST(SurfaceCommands, BrowserTabFeaturesDecodeTheirArgumentsThenRefuse) {
    Host host;
    expect_answers(host, {
        {"web_play_output", R"({"runId":1})", R"(error: "web_play_unavailable")"},
        {"web_play_output", R"({"runId":1,"lines":[{"text":"a","x":1},["b"]],"started":true,"ended":{"reason":"exit","code":-9}})",
         R"(error: "web_play_unavailable")"},
        {"web_play_output", R"({"runId":1,"ended":["exit"]})", R"(error: "web_play_unavailable")"},
        {"web_play_output", R"({"runId":1,"ended":{"code":1}})",
         R"(error: "invalid args `ended` for command `web_play_output`: missing field `reason`")"},
        {"web_play_output", R"({"runId":1,"ended":{"reason":"x","code":1.5}})",
         R"(error: "invalid args `ended` for command `web_play_output`: invalid type: floating point `1.5`, expected i64")"},
        {"web_play_output", R"({"runId":1,"ended":{"reason":"x","code":9223372036854775808}})",
         R"(error: "invalid args `ended` for command `web_play_output`: invalid value: integer `9223372036854775808`, expected i64")"},
        {"web_play_output", R"({"runId":1,"lines":[[]]})",
         R"(error: "invalid args `lines` for command `web_play_output`: invalid length 0, expected struct TabRunLine with 1 element")"},
        {"web_play_output", R"({"runId":1,"lines":[["a","b"]]})",
         R"(error: "invalid args `lines` for command `web_play_output`: invalid length 2, expected fewer elements in array")"},
        {"read_web_play_pack", R"({"runId":1,"index":2})", R"(error: "web_play_unavailable")"},
        {"read_web_play_pack", R"({"runId":1,"index":-1})",
         R"(error: "invalid args `index` for command `read_web_play_pack`: invalid value: integer `-1`, expected usize")"},
        {"browser_upload_part", R"({"chatId":"c","uploadId":"u","name":"n","index":0,"of":1,"base64":""})",
         R"(error: "browser_files_unavailable")"},
        {"browser_upload_part", R"({"chatId":"c","uploadId":"u","name":"n","index":0,"of":1})",
         R"(error: "invalid args `base64` for command `browser_upload_part`: command browser_upload_part missing required key base64")"},
        {"browser_download_prepare", R"({"chatId":"c","kind":"k"})", R"(error: "browser_files_unavailable")"},
        {"browser_download_part", R"({"downloadId":"d","index":3})", R"(error: "browser_files_unavailable")"},
        {"play_page_progress", R"({"chatId":"c"})", R"(error: "play_page_unavailable")"},
        {"play_page_progress", R"({"chatId":7})",
         R"(error: "invalid args `chatId` for command `play_page_progress`: invalid type: integer `7`, expected a string")"},
    });
}

TEST(ScreenEvent, KeepsOnlyValuesThatPassTheirRule) {
    struct FilterCase {
        std::string metadata;
        std::string properties;
    };
    const FilterCase cases[] = {
        {R"({"screen":"home","section":"Projects"})", R"({"screen":"home"})"},
        {R"({"screen":")" + std::string(40, 'a') + R"("})", R"({"screen":")" + std::string(40, 'a') + R"("})"},
        {R"({"screen":")" + std::string(41, 'a') + R"("})", "{}"},
        {R"({"closedBy":"9lives","control":"a1-b_2"})", R"({"control":"a1-b_2"})"},
        {R"({"screen":"","host":"a b","kind":"caf\u00e9"})", "{}"},
        {R"({"shorts":0,"drafted":0})", R"({"drafted":0})"},
        {R"({"shorts":1,"drafted":100})", R"({"drafted":100,"shorts":1})"},
        {R"({"shorts":3,"drafted":101})", R"({"shorts":3})"},
        {R"({"shorts":4,"drafted":-1})", "{}"},
        {R"({"shorts":2.0})", "{}"},
        {R"({"music":"true","focus":true,"on":false,"editorOpen":1})", R"({"focus":true,"on":false})"},
        {R"({"other":"x"})", "{}"},
        {"null", "{}"},
        {R"(["screen"])", "{}"},
    };
    for (const auto& c : cases) {
        auto r = screen_event_properties("desktop.screen_shown", codec::Json::parse(c.metadata).value());
        ASSERT_TRUE(r.has_value()) << c.metadata;
        EXPECT_EQ(r->dump(), c.properties) << c.metadata;
    }
    for (std::string name : {"desktop.screen_shown ", "Desktop.screen_shown", "desktop.other", ""})
        EXPECT_EQ(screen_event_properties(name, codec::Json()).error(), "event_not_screen") << name;
}

std::vector<std::string> outbox_bodies(const std::filesystem::path& db_path) {
    auto db = open_local_state_db(db_path).value();
    auto statement = db.prepare("SELECT body FROM product_row_outbox ORDER BY id").value();
    std::vector<std::string> bodies;
    while (statement.step().value()) bodies.push_back(statement.column_text(0));
    return bodies;
}

TEST(SurfaceCommands, ScreenEventsReachTheOutboxFiltered) {
    Host host;
    const auto db_path = host.state().local_db_path();
    expect_answers(host, {
        {"report_screen_event", R"({"eventName":"desktop.screen_shown","metadata":{"screen":"home","section":"Projects"}})", "null"},
        {"report_screen_event", R"({"eventName":"desktop.playtests_used","metadata":null})", "null"},
        {"report_screen_event", R"({"eventName":"desktop.made_up","metadata":{}})", R"(error: "event_not_screen")"},
    });
    auto bodies = outbox_bodies(db_path);
    ASSERT_EQ(bodies.size(), 2u);
    auto first = codec::Json::parse(bodies[0]).value();
    EXPECT_EQ(first.find("eventName")->dump(), R"("desktop.screen_shown")");
    EXPECT_EQ(first.find("metadata")->dump(), R"({"screen":"home"})");
    EXPECT_EQ(codec::Json::parse(bodies[1])->find("metadata")->dump(), "{}");
    // With usage data off nothing is stored, and the page still gets null.
    {
        auto db = open_local_state_db(db_path).value();
        ASSERT_TRUE(sql::execute(db, "INSERT INTO settings(key,value) VALUES('usage_data_off','off')").has_value());
    }
    expect_answers(host, {{"report_screen_event", R"({"eventName":"desktop.screen_shown","metadata":{}})", "null"}});
    EXPECT_EQ(outbox_bodies(db_path).size(), 2u);
}

TEST(SurfaceCommands, ScreenEventStillAnswersWhenTheDatabaseCannotOpen) {
    Host host;
    std::filesystem::create_directories(host.state().local_db_path());  // a folder where the file should be
    expect_answers(host, {{"report_screen_event", R"({"eventName":"desktop.screen_shown","metadata":{}})", "null"}});
}

TEST(SurfaceCommands, NoChatIsEverNotedForReopening) {
    Host host;
    expect_answers(host, {{"take_update_reopen_chat", "{}", "null"}, {"take_update_reopen_chat", "{}", "null"}});
}

TEST(SurfaceCommands, OpenDataFolderShowsItInTheFileManager) {
    Host host;
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const auto log = host.dir() / "xdg-open.log";
    setenv("XDG_OPEN_STANDIN_LOG", log.c_str(), 1);
    setenv("PATH", (test::fakes_dir() + ":" + old_path).c_str(), 1);
    expect_answers(host, {{"open_data_folder", "{}", "null"}});
    for (int i = 0; i < 500 && (!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::read_file(log), host.state().data_folder().string() + "\n");
    // Without xdg-open the job's error is the answer.
    setenv("PATH", host.dir().path().c_str(), 1);
    expect_answers(host, {{"open_data_folder", "{}", R"x(error: "reveal_failed: No such file or directory (os error 2)")x"}});
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace zembrook::ipc::testing
