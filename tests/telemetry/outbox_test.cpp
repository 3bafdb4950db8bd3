// The outbox's limits on a real database file: the row cap that spares
// failure events, the age limit, and nothing stored while usage data is off.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "state/local_db.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;

class Outbox : public testing::Test {
protected:
    test::TempDir dir{"zembrook-outbox"};
    sql::Connection db = open_local_state_db(dir / "local-state-v1.sqlite3").value();

    // `count` rows named `name`, created at `created`, in one transaction.
    void seed(int count, const std::string& name, std::int64_t created = kNow) {
        ASSERT_TRUE(db.exec("BEGIN"));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(sql::execute(db,
                                     "INSERT INTO product_row_outbox(created_at_ms,event_name,body,attempts,"
                                     "next_attempt_at_ms) VALUES(?1,?2,'{}',0,?1)",
                                     created, name));
        ASSERT_TRUE(db.exec("COMMIT"));
    }
    std::int64_t count(const std::string& where = "1") {
        return sql::query_int(db, "SELECT COUNT(*) FROM product_row_outbox WHERE " + where).value().value();
    }
    std::int64_t min_id(const std::string& name) {
        return sql::query_int(db, "SELECT MIN(id) FROM product_row_outbox WHERE event_name=?1", name).value().value();
    }
    bool keep(const std::string& name, std::int64_t created = kNow) {
        return keep_product_row(db, name, "{}", created, 0, created).value();
    }
};

TEST_F(Outbox, AtTheCapTheOldestOrdinaryRowGoesFirst) {
    seed(1000, "desktop.play_failed");
    seed(1000, "desktop.play_started");
    const auto oldest_ordinary = min_id("desktop.play_started");
    ASSERT_TRUE(keep("desktop.play_stopped"));
    EXPECT_EQ(count(), 2000);
    EXPECT_EQ(count("id=" + std::to_string(oldest_ordinary)), 0);
    EXPECT_EQ(count("event_name='desktop.play_failed'"), 1000);
    ASSERT_TRUE(keep("desktop.export_failed"));
    EXPECT_EQ(count(), 2000);
    EXPECT_EQ(count("event_name LIKE '%\\_failed' ESCAPE '\\'"), 1001);
}

TEST_F(Outbox, WithOnlyFailureRowsAnOrdinaryRowGoesAtOnce) {
    seed(2000, "desktop.play_failed");
    EXPECT_TRUE(keep("desktop.play_started"));
    EXPECT_EQ(count(), 2000);
    EXPECT_EQ(count("event_name='desktop.play_started'"), 0);
    // A name that only contains "failed" is an ordinary row: "_" is no wildcard here.
    seed(1, "desktop.failedx");
    EXPECT_TRUE(keep("desktop.play_failed"));
    EXPECT_EQ(count("event_name='desktop.failedx'"), 0);
    EXPECT_EQ(count(), 2000);
}

TEST_F(Outbox, RowsOfSevenDaysOrMoreGoWithTheNextInsert) {
    seed(1, "desktop.exactly_seven_days", kNow - kProductRowMaxAgeMs);
    seed(1, "desktop.a_moment_younger", kNow - kProductRowMaxAgeMs + 1);
    ASSERT_TRUE(keep("desktop.app_opened"));
    EXPECT_EQ(count("event_name='desktop.exactly_seven_days'"), 0);
    EXPECT_EQ(count("event_name='desktop.a_moment_younger'"), 1);
    EXPECT_EQ(count(), 2);
}

TEST_F(Outbox, NothingIsStoredWhileUsageDataIsOff) {
    seed(3, "desktop.play_started");
    ASSERT_TRUE(write_usage_data_on(db, false));
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(keep("desktop.play_started"));
    EXPECT_FALSE(record_product_event(dir / "local-state-v1.sqlite3", "desktop.play_started", {}));
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(write_usage_data_on(db, true));
    EXPECT_TRUE(record_product_event(dir / "local-state-v1.sqlite3", "desktop.play_started", {}));
    EXPECT_EQ(count(), 1);
}

// Every start used to add rows that nothing removed: fifty starts' worth
// of events on a full table still leave it at its cap.
TEST_F(Outbox, ManyStartsStayAtTheCap) {
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    seed(2000, "desktop.startup_timing", now_ms);
    for (int start = 0; start < 50; ++start) {
        ASSERT_TRUE(record_product_event(dir / "local-state-v1.sqlite3", "desktop.app_opened", {}));
        ASSERT_TRUE(record_product_event(dir / "local-state-v1.sqlite3", "desktop.app_closed", {}));
    }
    EXPECT_EQ(count(), 2000);
    EXPECT_EQ(count("event_name='desktop.app_closed'"), 50);
}

}  // namespace
}  // namespace zembrook
