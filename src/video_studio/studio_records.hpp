#pragma once
// What the video studio answers the page: the footage files it may now
// read, the videos of a game, and the failure of a studio run (written in
// the run's state, in its event as text and in its command answers as a
// value tree).

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

// `video_studio_allow_footage`: one per file.
struct AllowedFootage {
    std::string path;
    std::uint64_t bytes = 0;
};
ZEMBROOK_RECORD(AllowedFootage, required<&R::path>("path"), required<&R::bytes>("bytes"));

// `video_studio_list_videos`: one per video of the game.
struct StudioVideo {
    std::string path;
    std::string name;
    std::uint64_t bytes = 0;
    std::int64_t modified_unix_ms = 0;  // negative before 1970
};
ZEMBROOK_RECORD(StudioVideo,
    required<&R::path>("path"),
    required<&R::name>("name"),
    required<&R::bytes>("bytes"),
    required<&R::modified_unix_ms>("modifiedUnixMs"));

struct VideoStudioFailure {
    std::string step;  // the run's step that failed
    std::string code;
    std::optional<std::string> detail;  // the error's sentence
    std::optional<std::string> reason;  // a further reason word
};
ZEMBROOK_RECORD(VideoStudioFailure,
    required<&R::step>("step"),
    required<&R::code>("code"),
    optional_omit<&R::detail>("detail"),
    optional_omit<&R::reason>("reason"));

}  // namespace zembrook
