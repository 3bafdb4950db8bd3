#pragma once
// The running turns as the close question describes them: each turn's chat
// title, how many agents it reports, whether it builds the game and whether
// it waits for the person's answer. Read on the main thread when the window
// closes, so it answers from memory only.
//
// Least form: the turn engine that knows a turn's title, agents and
// questions is not built yet, so each running turn is a building turn with
// no title, no agents and no question. The turn engine fills this in.

#include <cstdint>
#include <string>
#include <vector>

#include "director/running_turns.hpp"

namespace zembrook::director {

struct LiveTurnEntry {
    std::string title;
    std::uint32_t agents = 0;  // 1 to 999 as reported, else 0
    bool building = true;
    bool waiting = false;
};

std::vector<LiveTurnEntry> live_turn_entries(const RunningTurns& turns);

}  // namespace zembrook::director
