// The page's definitions written from a small table of commands and events:
// args by payload key (injected parameters left out), answers from the
// body's return type, declarations gathered once, and the refusals.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"
#include "ipc/page_types.hpp"

namespace zembrook::ipc::testing {
namespace {

enum class Mode { ask, build };
ZEMBROOK_ENUM(Mode, {Mode::ask, "ask"}, {Mode::build, "build"});

struct Row {
    std::string id;
    std::optional<Mode> mode;
};
ZEMBROOK_RECORD(Row, required<&R::id>("id"), optional_null<&R::mode>("mode"));

struct Notice {
    std::string text;
};
ZEMBROOK_RECORD(Notice, required<&R::text>("text"));

class NotesService : public AreaService {};

void ping() {}
Status set_flag(AppHandle&, std::string, std::optional<bool>) { return {}; }
Result<std::vector<Row>> list_rows(AppState&, NotesService&, codec::Usize) { return std::vector<Row>{}; }
std::optional<std::string> maybe_text(WebviewWindow&) { return std::nullopt; }
codec::Json raw(RawRequest) { return {}; }
Result<Mode> mode_of(Row) { return Mode::ask; }

// Registered out of name order: the file sorts them.
constexpr CommandEntry kCommands[] = {
    sync_command<&set_flag>("set_flag", "chatId", "on"),
    sync_command<&ping>("ping"),
    async_command<&list_rows>("list_rows", "limit"),
};
constexpr CommandEntry kMoreCommands[] = {
    sync_command<&maybe_text>("maybe_text"),
    sync_command<&raw>("raw_call"),
    sync_command<&mode_of>("mode_of", "row"),
};

constexpr EventEntry kNoticeEvent = event<Notice>("desktop:notice");
constexpr EventEntry kTextEvent = event<std::string>("desktop:text");
constexpr EventEntry kValueEvent = event<codec::Json>("a_value");
constexpr EventEntry kBareEvent = event<void>("desktop:bare");
constexpr EventInfo kEvents[] = {kTextEvent, kNoticeEvent, kValueEvent, kBareEvent};

TEST(PageTypes, WritesCommandsAndEventsFromTheRegistry) {
    const std::span<const CommandEntry> commands[] = {kCommands, kMoreCommands};
    const std::span<const EventInfo> events[] = {kEvents};
    auto types = write_page_types(commands, events);
    ASSERT_TRUE(types.has_value()) << types.error();
    const std::string commands_ts = types->commands.substr(types->commands.find("export type JsonValue"));
    EXPECT_EQ(commands_ts,
              "export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };\n"
              "\n"
              "export type Mode = \"ask\" | \"build\";\n"
              "\n"
              "export interface Notice {\n"
              "  text: string;\n"
              "}\n"
              "\n"
              "export interface Row {\n"
              "  id: string;\n"
              "  mode: Mode | null;\n"
              "}\n"
              "\n"
              "export interface Commands {\n"
              "  \"list_rows\": { args: { limit: number }; answer: Row[] };\n"
              "  \"maybe_text\": { args: Record<string, never>; answer: string | null };\n"
              "  \"mode_of\": { args: { row: Row }; answer: Mode };\n"
              "  \"ping\": { args: Record<string, never>; answer: null };\n"
              "  \"raw_call\": { args: Record<string, never>; answer: JsonValue };\n"
              "  \"set_flag\": { args: { chatId: string; on?: boolean | null }; answer: null };\n"
              "}\n");
    EXPECT_TRUE(types->commands.starts_with("// generated; do not edit.\n"));
    EXPECT_EQ(types->events,
              "// generated; do not edit.\n"
              "// The program's events: one member of `Events` per event, with its payload.\n"
              "// zembrook_page_types writes it from the declared events at every build.\n"
              "\n"
              "import type { JsonValue, Notice } from \"./commands\";\n"
              "\n"
              "export interface Events {\n"
              "  \"a_value\": JsonValue;\n"
              "  \"desktop:bare\": null;\n"
              "  \"desktop:notice\": Notice;\n"
              "  \"desktop:text\": string;\n"
              "}\n");
}

TEST(PageTypes, NoEventsIsAnEmptyMap) {
    const std::span<const CommandEntry> commands[] = {kCommands};
    auto types = write_page_types(commands, {});
    ASSERT_TRUE(types.has_value()) << types.error();
    EXPECT_TRUE(types->events.ends_with("\n\nexport type Events = Record<never, never>;\n")) << types->events;
}

struct Commands {
    bool a = false;
};
ZEMBROOK_RECORD(Commands, required<&R::a>("a"));
Commands shadowing() { return {}; }
constexpr CommandEntry kShadowing[] = {sync_command<&shadowing>("shadowing")};

TEST(PageTypes, RefusesWhatThePageCouldNotTellApart) {
    const std::span<const CommandEntry> commands[] = {kCommands, kCommands, kShadowing};
    const std::span<const EventInfo> events[] = {kEvents, std::span(kEvents).first(1)};
    auto types = write_page_types(commands, events);
    ASSERT_FALSE(types.has_value());
    EXPECT_EQ(types.error(),
              "page_types_invalid:command listed twice: set_flag; command listed twice: ping; command listed twice: "
              "list_rows; event listed twice: desktop:text; a record or enumeration is named Commands");
}

}  // namespace
}  // namespace zembrook::ipc::testing
