// Product events through the program's row worker into a real database
// file, and the facts of the app-opened event.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "telemetry/app_opened.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Data {
    test::TempDir dir{"zembrook-events"};
    fs::path db_path = dir / "local-state-v1.sqlite3";
    sql::Connection db = open_local_state_db(db_path).value();

    // The metadata of the row of that event, once the worker stored it (up to 10 s).
    std::optional<codec::Json> wait_for_row(const std::string& name) {
        std::optional<std::string> body;
        if (!test::wait_until(
                [&] {
                    body = sql::query_text(db, "SELECT body FROM product_row_outbox WHERE event_name=?1", name).value();
                    return body.has_value();
                },
                10s))
            return std::nullopt;
        return *codec::Json::parse(*body)->find("metadata");
    }
    std::int64_t rows() { return sql::query_int(db, "SELECT COUNT(*) FROM product_row_outbox").value().value(); }
};

TEST(DesktopEvents, AQueuedEventReachesTheOutbox) {
    Data data;
    codec::Json properties = codec::Json::Object{};
    properties["sinceStartMs"] = 1234;
    track_desktop_event(data.db_path, "desktop.window_first_paint", properties);
    auto metadata = data.wait_for_row("desktop.window_first_paint");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->dump(), R"({"sinceStartMs":1234})");
}

TEST(DesktopEvents, TheImmediateFormStoresBeforeItReturnsAndSaysNotDelivered) {
    Data data;
    EXPECT_FALSE(track_desktop_event_now(data.db_path, "desktop.startup_timing", codec::Json::Object{}));
    EXPECT_EQ(data.rows(), 1);
}

// The start-up timing's members are in the order the marks happened, not
// in byte order; the rest of the body is as for any event.
TEST(DesktopEvents, OrderedPropertiesKeepTheirOrderInTheStoredBody) {
    Data data;
    const std::string timing = R"({"shellBuildStartedMs":3,"setupStartedMs":5,"databaseOpenMs":9,"mainPageFinishedMs":40})";
    EXPECT_FALSE(track_desktop_event_now_in_order(data.db_path, "desktop.startup_timing", OrderedProperties{timing}));
    auto body = sql::query_text(data.db, "SELECT body FROM product_row_outbox WHERE event_name=?1", "desktop.startup_timing")
                    .value();
    ASSERT_TRUE(body);
    auto plain = product_row_body("desktop.startup_timing", *codec::Json::parse(timing)).dump();
    EXPECT_EQ(*body, plain.replace(plain.find(R"("metadata":)") + 11, codec::Json::parse(timing)->dump().size(), timing));
    EXPECT_NE(body->find(R"("metadata":)" + timing + ","), std::string::npos) << *body;
    // A name that spells the slot inside its own text does not move it.
    EXPECT_EQ(codec::Json::parse(product_row_body_text(R"(x","metadata":null)", OrderedProperties{"{}"}))->find("metadata")->dump(),
              "{}");
}

TEST(DesktopEvents, AppOpenedCarriesTheLaunchAttemptAndTheStoredVisitorKey) {
    Data data;
    ASSERT_TRUE(sql::execute(data.db, "INSERT INTO settings(key,value) VALUES('download_visitor_key',' 0123456789abcdef ')"));
    queue_app_opened(data.db_path);
    auto metadata = data.wait_for_row("desktop.app_opened");
    ASSERT_TRUE(metadata);
    codec::Json expected = app_opened_properties(1, "0123456789abcdef", read_chromeos_facts());
    EXPECT_EQ(metadata->dump(), expected.dump());
    EXPECT_EQ(metadata->find("launchAttempt")->dump(), "1");
    EXPECT_EQ(metadata->find("downloadVisitorKey")->dump(), R"("0123456789abcdef")");
}

TEST(DesktopEvents, AppOpenedIsNotQueuedWhileUsageDataIsOffNorWithoutADatabase) {
    Data data;
    ASSERT_TRUE(write_usage_data_on(data.db, false));
    queue_app_opened(data.db_path);
    fs::create_directories(data.dir / "folder.sqlite3");
    queue_app_opened(data.dir / "folder.sqlite3");
    ASSERT_TRUE(wait_for_queued_product_events(10s));
    EXPECT_EQ(data.rows(), 0);
    // With usage data on again, a start records it.
    ASSERT_TRUE(write_usage_data_on(data.db, true));
    queue_app_opened(data.db_path);
    EXPECT_TRUE(data.wait_for_row("desktop.app_opened"));
}

TEST(AppOpened, VisitorKeysAreSixteenLowerHexDigitsAfterTrimming) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"0123456789abcdef", "0123456789abcdef"}, {"0123456789abcdef \n", "0123456789abcdef"},
        {"0123456789ABCDEF", std::nullopt},       {"0123456789abcde", std::nullopt},
        {"0123456789abcdef0", std::nullopt},      {"0123456789abcdeg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(as_download_visitor_key(text), key) << text;
    auto properties = app_opened_properties(1, "0123456789ABCDEF", {});
    EXPECT_EQ(properties.dump(), R"({"launchAttempt":1})");
}

TEST(AppOpened, ChromeosIsSeenByItsFolderOrMilestoneFile) {
    test::TempDir root("zembrook-root");
    EXPECT_FALSE(read_chromeos_facts(root.path()).chromeos);
    fs::create_directories(root / "opt/google/cros-containers");
    auto facts = read_chromeos_facts(root.path());
    EXPECT_TRUE(facts.chromeos);
    EXPECT_EQ(facts.milestone, std::nullopt);
    test::write_file(root / "dev/.cros_milestone", "  120.0.6099.235-release\n");
    facts = read_chromeos_facts(root.path());
    EXPECT_EQ(facts.milestone, "120.0.6099.235-r");
    EXPECT_EQ(app_opened_properties(1, std::nullopt, facts).dump(),
              R"({"chromeos":true,"chromeosMilestone":"120.0.6099.235-r","launchAttempt":1})");

    // A link in place of the milestone file still says ChromeOS, but is not read.
    test::TempDir linked("zembrook-root");
    fs::create_directories(linked / "dev");
    fs::create_symlink(root / "dev/.cros_milestone", linked / "dev/.cros_milestone");
    facts = read_chromeos_facts(linked.path());
    EXPECT_TRUE(facts.chromeos);
    EXPECT_EQ(facts.milestone, std::nullopt);
    // Blank text is no milestone.
    test::write_file(root / "dev/.cros_milestone", " \n");
    EXPECT_EQ(read_chromeos_facts(root.path()).milestone, std::nullopt);
}

}  // namespace
}  // namespace zembrook
