// The page's definitions from the program's own command families and events:
// every registered command and every listed event has its member, and the
// registry writes as TypeScript without a refusal.

#include <gtest/gtest.h>

#include <string>

#include "app/command_families.hpp"
#include "ipc/page_types.hpp"

namespace zembrook::ipc {
namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(PageTypes, EveryCommandAndEventOfTheProgramHasItsMember) {
    auto types = write_page_types(app::command_families(), app::event_families());
    ASSERT_TRUE(types.has_value()) << types.error();
    std::size_t commands = 0;
    for (const auto& family : app::command_families()) {
        for (const CommandEntry& entry : family) {
            ++commands;
            EXPECT_EQ(count_of(types->commands, "\n  \"" + std::string(entry.name) + "\": { args: "), 1u) << entry.name;
        }
    }
    EXPECT_EQ(count_of(types->commands, "\": { args: "), commands);
    std::size_t events = 0;
    for (const auto& family : app::event_families()) {
        for (const EventInfo& event : family) {
            ++events;
            EXPECT_EQ(count_of(types->events, "\n  \"" + std::string(event.name) + "\": "), 1u) << event.name;
        }
    }
    EXPECT_GT(events, 0u);
}

}  // namespace
}  // namespace zembrook::ipc
