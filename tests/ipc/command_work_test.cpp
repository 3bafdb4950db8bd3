#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/named_thread.hpp"
#include "ipc/command_work.hpp"
#include "ipc/elastic_pool.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::ipc {
namespace {

TEST(ElasticPool, GrowsSoThatTasksWaitingOnEachOtherAllRun) {
    // Each task waits until all have started: a pool of fixed size would hang.
    constexpr int kTasks = 40;
    ElasticPool pool("test-pool", std::chrono::milliseconds(200));
    std::latch all_started(kTasks);
    std::latch all_done(kTasks);
    std::mutex names_mutex;
    std::set<std::string> names;
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(pool.post([&] {
                            all_started.arrive_and_wait();
                            {
                                std::lock_guard lock(names_mutex);
                                names.insert(current_thread_name());
                            }
                            all_done.count_down();
                        }).has_value());
    }
    all_done.wait();
    EXPECT_EQ(names, std::set<std::string>{"test-pool"});
    EXPECT_GE(pool.threads(), static_cast<std::size_t>(kTasks));
}

TEST(ElasticPool, IdleThreadsEnd) {
    ElasticPool pool("test-pool", std::chrono::milliseconds(20));
    std::latch done(1);
    ASSERT_TRUE(pool.post([&] { done.count_down(); }).has_value());
    done.wait();
    for (int i = 0; i < 200 && pool.threads() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.threads(), 0u);
    // And a later task starts a thread again.
    std::latch again(1);
    ASSERT_TRUE(pool.post([&] { again.count_down(); }).has_value());
    again.wait();
}

TEST(RunBlocking, GivesTheJobsResultOrItsFailure) {
    EXPECT_EQ(run_blocking<int>([]() -> Result<int> { return 7; }).value(), 7);
    EXPECT_EQ(run_blocking<int>([]() -> Result<int> { return fail("local_database_failed:locked"); }).error(),
              "local_database_failed:locked");
    auto thrown = run_blocking<void>([]() -> Status { throw std::runtime_error("disk gone"); });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_TRUE(thrown.error().starts_with("command_work_failed:task ")) << thrown.error();
    EXPECT_TRUE(thrown.error().ends_with(" panicked with message \"disk gone\"")) << thrown.error();
    auto unknown = run_blocking<void>([]() -> Status { throw 5; });
    EXPECT_TRUE(unknown.error().ends_with(" panicked")) << unknown.error();
}

TEST(RunBlocking, RunsOnTheBlockingPool) {
    auto name = run_blocking<std::string>([]() -> Result<std::string> { return current_thread_name(); });
    EXPECT_EQ(name.value(), "command-blocking");
}

struct Moved {
    std::string chat;
    std::optional<std::string> folder;
};
ZEMBROOK_RECORD(Moved, required<&R::chat>("chat"), optional_null<&R::folder>("folder"));

constexpr EventEntry kTestEvent = event<codec::Json>("desktop:test");
constexpr EventEntry kLaterEvent = event<std::string>("desktop:later");
constexpr EventEntry kMovedEvent = event<Moved>("desktop:moved");
constexpr EventEntry kBareWorkEvent = event<void>("desktop:bare");

TEST(EventBus, ReachesEverySinkUntilRemoved) {
    EventBus bus;
    std::vector<std::string> first, second;
    auto a = bus.add_sink([&](std::string_view name, std::string_view payload) {
        first.push_back(std::string(name) + " " + std::string(payload));
    });
    bus.add_sink([&](std::string_view name, std::string_view payload) {
        second.push_back(std::string(name) + " " + std::string(payload));
    });
    codec::Json payload;
    payload["b"] = 1;
    payload["a"] = "x";
    bus.emit(kTestEvent, payload);
    bus.emit(kMovedEvent, Moved{"c1", std::nullopt});
    bus.emit(kBareWorkEvent);
    bus.remove_sink(a);
    bus.emit(kLaterEvent, "c\"2");
    EXPECT_EQ(first, (std::vector<std::string>{R"(desktop:test {"a":"x","b":1})",
                                               R"(desktop:moved {"chat":"c1","folder":null})", "desktop:bare null"}));
    EXPECT_EQ(second, (std::vector<std::string>{R"(desktop:test {"a":"x","b":1})",
                                                R"(desktop:moved {"chat":"c1","folder":null})", "desktop:bare null",
                                                R"(desktop:later "c\"2")"}));
}

TEST(EventBus, ListenersHearTheirNameAndAPagesOwnEvents) {
    EventBus bus;
    std::vector<std::string> sink, listener;
    bus.add_sink([&](std::string_view name, std::string_view) { sink.push_back(std::string(name)); });
    auto id = bus.listen("desktop:later", [&](std::string_view payload) { listener.push_back(std::string(payload)); });
    bus.emit(kLaterEvent, "a");
    bus.emit(kBareWorkEvent);
    // A page's own event was shown to the windows already: only listeners hear it.
    bus.tell_listeners("desktop:later", R"("b")");
    bus.tell_listeners("desktop:bare", "null");
    bus.remove_sink(id);
    bus.emit(kLaterEvent, "c");
    EXPECT_EQ(sink, (std::vector<std::string>{"desktop:later", "desktop:bare", "desktop:later"}));
    EXPECT_EQ(listener, (std::vector<std::string>{R"("a")", R"("b")"}));
}

TEST(EventBus, SinkMayRemoveItselfWhileCalled) {
    EventBus bus;
    int calls = 0;
    EventBus::SinkId id = 0;
    id = bus.add_sink([&](std::string_view, std::string_view) {
        ++calls;
        bus.remove_sink(id);
    });
    bus.emit(kLaterEvent, "once");
    bus.emit(kLaterEvent, "twice");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zembrook::ipc
