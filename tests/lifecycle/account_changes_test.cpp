// A product event the page reports: the name check, the first-conversation
// mark, and the honest answer while no sender exists (the event kept in a
// real outbox, rebuilt). The stage access revoked only when a session check
// says signed out while a host runs.

#include <gtest/gtest.h>

#include "lifecycle/account_changes.hpp"
#include "stage-host/recording_stage_host.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/unsigned_events.hpp"

namespace zembrook::lifecycle {
namespace {

class UnsignedEventReport : public testing::Test {
protected:
    test::TempDir dir{"zembrook-unsigned-event"};
    std::filesystem::path db_path = dir / "local-state-v1.sqlite3";
    sql::Connection db = open_local_state_db(db_path).value();

    std::int64_t rows(const std::string& name) {
        return sql::query_int(db, "SELECT COUNT(*) FROM product_row_outbox WHERE event_name=?1", name).value().value();
    }
    codec::Json metadata_of(const std::string& name) {
        auto body = sql::query_text(db, "SELECT body FROM product_row_outbox WHERE event_name=?1", name).value();
        return *codec::Json::parse(body.value()).value().find("metadata");
    }
};

TEST_F(UnsignedEventReport, AnUncataloguedNameIsRefusedAndNothingIsKept) {
    EXPECT_EQ(report_unsigned_desktop_event(db_path, "desktop.app_opened ", codec::Json::Object{}).error(),
              "event_not_unsigned");
    EXPECT_EQ(report_unsigned_desktop_event(db_path, "desktop.made_up", codec::Json::Object{}).error(),
              "event_not_unsigned");
    EXPECT_EQ(sql::query_int(db, "SELECT COUNT(*) FROM product_row_outbox").value().value(), 0);
}

TEST_F(UnsignedEventReport, AnEventNotSentIsSaidSoAndWaitsInTheOutboxRebuilt) {
    auto metadata = codec::Json::parse(R"({"control":"send","screen":"Chat","extra":"/home/me"})").value();
    EXPECT_EQ(report_unsigned_desktop_event(db_path, "desktop.ui_pressed", metadata).error(), "event_not_sent");
    ASSERT_EQ(rows("desktop.ui_pressed"), 1);
    EXPECT_EQ(metadata_of("desktop.ui_pressed"), codec::Json::parse(R"({"control":"send"})").value());

    ASSERT_FALSE(first_conversation_shown());
    EXPECT_EQ(report_unsigned_desktop_event(db_path, "desktop.first_conversation_shown", codec::Json::Object{}).error(),
              "event_not_sent");
    EXPECT_TRUE(first_conversation_shown());
    EXPECT_EQ(rows("desktop.first_conversation_shown"), 1);
}

TEST(StageRevoke, OnlyASignedOutCheckWithARunningHostStopsIt) {
    struct Case {
        bool host;
        std::optional<AccountStatus> check;
        bool stopped;
    };
    const Case cases[] = {
        {true, std::nullopt, false},                 // the check failed
        {true, AccountStatus{true}, false},          // still signed in
        {false, AccountStatus{false}, false},        // nothing runs
        {true, AccountStatus{false}, true},
    };
    for (const auto& c : cases) {
        director::ExternalStageSlot slot("/res");
        auto host = std::make_shared<test::RecordingStageHost>();
        if (c.host) slot.put(host);
        revoke_external_stage_on_sign_out(*slot.state(), c.check);
        EXPECT_EQ(!host->calls().empty(), c.stopped);
        EXPECT_EQ(slot.host_running(), c.host && !c.stopped);
    }
}

TEST(StageRevoke, AFailedStopIsWrittenAndTheSlotStaysEmpty) {
    director::ExternalStageSlot slot("/res");
    auto host = std::make_shared<test::RecordingStageHost>();
    host->fail_with("stage_stop_failed:busy");
    slot.put(host);
    testing::internal::CaptureStderr();
    revoke_external_stage_on_sign_out(*slot.state(), AccountStatus{false});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "external_stage_access_revoke_failed:stage_stop_failed:busy\n");
    EXPECT_FALSE(slot.host_running());
}

}  // namespace
}  // namespace zembrook::lifecycle
