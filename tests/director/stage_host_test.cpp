// The external stage slot: notices reach a running host on a thread of
// their own and never block the caller; with no host nothing happens; a
// stop empties the slot. The director account cache is dropped on clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "director/account_cache.hpp"
#include "director/stage_host.hpp"
#include "stage-host/recording_stage_host.hpp"

namespace zembrook::director {
namespace {

TEST(ExternalStage, NoticesReachARunningHostOnAThreadOfTheirOwn) {
    ExternalStageSlot slot("/res");
    auto host = std::make_shared<test::RecordingStageHost>();
    slot.put(host);
    ASSERT_TRUE(slot.host_running());

    follow_world_kind_in_external_stage(slot.state(), "/res", "/support", "/support/db.sqlite3");
    notify_stage_host_of_connector_change(slot.state(), "/res", "/support");
    auto calls = host->wait_for_calls(2);
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> whats{calls[0].what, calls[1].what};
    std::sort(whats.begin(), whats.end());
    EXPECT_EQ(whats, (std::vector<std::string>{"served_text", "world_kind"}));
    for (const auto& call : calls) {
        EXPECT_NE(call.thread, std::this_thread::get_id());
        if (call.what == "world_kind") {
            EXPECT_EQ(call.paths, (std::vector<std::filesystem::path>{"/res", "/support", "/support/db.sqlite3"}));
        } else {
            EXPECT_EQ(call.paths, (std::vector<std::filesystem::path>{"/res", "/support"}));
        }
    }

    // A failing host is not the caller's failure: the notice still returns
    // at once and the host is still asked.
    host->fail_with("stage_rebuild_failed:x");
    notify_stage_host_of_connector_change(slot.state(), "/res", "/support");
    EXPECT_EQ(host->wait_for_calls(3).size(), 3u);
}

TEST(ExternalStage, WithNoHostNothingRunsAndAStopEmptiesTheSlot) {
    ExternalStageSlot slot("/res");
    follow_world_kind_in_external_stage(slot.state(), "/res", "/s", "/s/db");
    notify_stage_host_of_connector_change(slot.state(), "/res", "/s");
    notify_stage_host_of_connector_change(nullptr, "/res", "/s");
    EXPECT_TRUE(stop_stage_capability_host(*slot.state()));

    auto host = std::make_shared<test::RecordingStageHost>();
    slot.put(host);
    EXPECT_TRUE(stop_stage_capability_host(*slot.state()));
    EXPECT_FALSE(slot.host_running());
    ASSERT_EQ(host->calls().size(), 1u);
    EXPECT_EQ(host->calls()[0].what, "stop");
    // Once stopped, a notice finds no host.
    notify_stage_host_of_connector_change(slot.state(), "/res", "/s");
    EXPECT_EQ(host->calls().size(), 1u);
}

TEST(DirectorAccountCache, ClearDropsTheRecord) {
    store_director_account_cache(codec::Json("account"));
    ASSERT_TRUE(cached_director_account());
    clear_director_account_cache();
    EXPECT_FALSE(cached_director_account());
    clear_director_account_cache();  // clearing an empty cache is fine
    EXPECT_FALSE(cached_director_account());
}

}  // namespace
}  // namespace zembrook::director
