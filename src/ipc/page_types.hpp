#pragma once
// The page's command and event definitions (app/src/ipc/generated/commands.ts
// and events.ts), written from the command table and the declared events.
// zembrook_page_types (src/app/tools/) writes them at every build; the page's
// client (app/src/ipc/core.ts) reads its types from them.
//
// commands.ts: JsonValue; one declaration per record and enumeration that an
// argument, answer or event payload uses, by name; and `Commands`, one member
// per command sorted by name: "<name>": { args: {...}; answer: T }, the args
// keyed by the payload keys in registration order (an optional parameter
// `key?: T | null`; injected parameters are not args).
// events.ts: `Events`, one member per event sorted by name: "<name>": T,
// importing the types it names from ./commands.

#include <span>
#include <string>

#include "base/result.hpp"
#include "ipc/command_registry.hpp"
#include "ipc/event_bus.hpp"

namespace zembrook::ipc {

struct PageTypes {
    std::string commands;  // commands.ts
    std::string events;    // events.ts
};

// Errors: "page_types_invalid:<what>; <what>..." for a command or event listed
// twice, two different types of one name, or a name TypeScript cannot take.
Result<PageTypes> write_page_types(std::span<const std::span<const CommandEntry>> command_families,
                                   std::span<const std::span<const EventInfo>> event_families);

}  // namespace zembrook::ipc
