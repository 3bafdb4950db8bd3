// The director's commands and events for the page.

#include "director/commands.hpp"

#include "state/time_and_ids.hpp"

namespace zembrook {
namespace {

using namespace ipc;

// The page mints a turn's operation id before it sends the turn, so that a
// cancel may name the turn before the send arrives. Every call draws a fresh
// random version-4 UUID in its lower-case hyphenated form.
std::string mint_director_operation_id() { return new_uuid_v4(); }

constexpr CommandEntry kCommands[] = {
    sync_command<&mint_director_operation_id>("mint_director_operation_id"),
};

constexpr EventInfo kEvents[] = {
    kTurnStreamedEvent,
    kBackgroundTurnReturnedEvent,
};

}  // namespace

std::span<const ipc::CommandEntry> director_commands() { return kCommands; }
std::span<const ipc::EventInfo> director_events() { return kEvents; }

}  // namespace zembrook
