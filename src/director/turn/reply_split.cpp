#include "director/turn/reply_split.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace zembrook::director {

Result<ReplySplit> split_reply(std::string_view reply) {
    ReplySplit split;
    std::string kept;
    bool first = true;
    std::size_t start = 0;
    while (start < reply.size()) {
        const std::size_t feed = reply.find('\n', start);
        const bool ended = feed != std::string_view::npos;
        std::string_view line = reply.substr(start, (ended ? feed : reply.size()) - start);
        // Only a line ended by a line feed loses a carriage return before it.
        if (ended && line.ends_with('\r')) line.remove_suffix(1);
        start = ended ? feed + 1 : reply.size();

        if (line.starts_with(kStageActionPrefix)) return fail("local_director_action_not_allowed");
        if (line.starts_with(kAssetActionPrefix)) {
            auto action = codec::read<AssetActionEnvelope>(line.substr(kAssetActionPrefix.size()));
            if (!action) return fail("local_director_asset_action_invalid");
            const bool repeated = std::any_of(split.actions.begin(), split.actions.end(), [&](const auto& earlier) {
                return earlier.publication_id == action->publication_id;
            });
            if (repeated) return fail("local_director_duplicate_action");
            split.actions.push_back(std::move(*action));
            continue;
        }
        if (!first) kept += '\n';
        kept += line;
        first = false;
    }
    const std::string_view visible = trim_whitespace(kept);
    if (visible.empty()) return fail("local_director_visible_response_missing");
    split.visible_text = std::string(visible);
    return split;
}

std::vector<std::string> reply_messages(const std::vector<std::string>& reported, std::string_view visible_text) {
    if (reported.size() < 2) return {std::string(visible_text)};
    std::string joined;
    for (std::size_t i = 0; i < reported.size(); ++i) {
        if (i) joined += '\n';
        joined += reported[i];
    }
    if (joined == visible_text) return reported;
    return {std::string(visible_text)};
}

}  // namespace zembrook::director

// The codecs of the records reply_split.hpp declares.
namespace zembrook::director {
ZEMBROOK_RECORD_CODEC(AssetActionEnvelope);
}  // namespace zembrook::director
