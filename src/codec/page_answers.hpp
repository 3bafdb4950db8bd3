#pragma once
// Small records of features that have no area of their own yet: the project
// link the program was opened with, the games of the connected itch.io
// account, and a native extension that will not load in a playtest (kept in
// the share record "share.json" and its replies).

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook::codec {

// `take_open_project_link`: the waiting link (null when none waits).
struct OpenProjectLink {
    std::string src;  // where the project comes from, as the link gives it
    std::optional<std::string> creator;
};
ZEMBROOK_RECORD(OpenProjectLink, required<&R::src>("src"), optional_null<&R::creator>("creator"));
ZEMBROOK_RECORD_IN_SOURCE(OpenProjectLink);

// `itchio_my_games`: one per game of the account.
struct ItchioGame {
    std::uint64_t id = 0;
    std::string title;
    std::string url;
    std::string classification;
    bool published = false;
};
ZEMBROOK_RECORD(ItchioGame,
    required<&R::id>("id"),
    required<&R::title>("title"),
    required<&R::url>("url"),
    required<&R::classification>("classification"),
    required<&R::published>("published"));
ZEMBROOK_RECORD_IN_SOURCE(ItchioGame);

// A native extension that will not load when the game is played in a playtest.
struct UnloadedNative {
    std::string extension;               // its descriptor without ".gdextension"
    std::optional<std::string> library;  // the Windows library it names; none without one
    friend bool operator==(const UnloadedNative&, const UnloadedNative&) = default;
};
ZEMBROOK_RECORD(UnloadedNative, required<&R::extension>("extension"), optional_null<&R::library>("library"));
ZEMBROOK_RECORD_IN_SOURCE(UnloadedNative);

}  // namespace zembrook::codec
