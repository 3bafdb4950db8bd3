#include "director/live_turns.hpp"

namespace zembrook::director {

std::vector<LiveTurnEntry> live_turn_entries(const RunningTurns& turns) {
    std::vector<LiveTurnEntry> entries;
    for (std::size_t i = 0; i < turns.count(); ++i) entries.push_back(LiveTurnEntry{});
    return entries;
}

}  // namespace zembrook::director
