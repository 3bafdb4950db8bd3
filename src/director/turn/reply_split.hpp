#pragma once
// The agent's final reply is what the person reads, but it may carry machine
// lines: an asset action line puts a prepared asset into the game; a stage
// action line is an action the director may not take through its reply.
// These take the lines out and choose how the visible text is stored.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook::director {

inline constexpr std::string_view kAssetActionPrefix = "ZEMBROOK_ASSET_ACTION:";
inline constexpr std::string_view kStageActionPrefix = "ZEMBROOK_STAGE_ACTION:";

struct AssetActionEnvelope {
    std::string type;
    std::string publication_id;
    friend bool operator==(const AssetActionEnvelope&, const AssetActionEnvelope&) = default;
};
ZEMBROOK_STRICT_RECORD(AssetActionEnvelope,
    required<&R::type>("type"),
    required<&R::publication_id>("publicationId"));
ZEMBROOK_RECORD_IN_SOURCE(AssetActionEnvelope);

struct ReplySplit {
    std::string visible_text;  // never empty
    std::vector<AssetActionEnvelope> actions;  // in line order, publication ids distinct
};

// Errors: "local_director_action_not_allowed" (a stage action line),
// "local_director_asset_action_invalid", "local_director_duplicate_action",
// "local_director_visible_response_missing".
Result<ReplySplit> split_reply(std::string_view reply);

// The texts to store as assistant messages: the reported messages, each one
// message, when there are at least two and, joined by line feeds, they are
// exactly the visible text; else the visible text alone.
std::vector<std::string> reply_messages(const std::vector<std::string>& reported, std::string_view visible_text);

}  // namespace zembrook::director
