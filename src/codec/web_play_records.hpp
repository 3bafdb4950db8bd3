#pragma once
// Names that incoming messages are checked against: the message kinds the
// editor add-on sends, the keys of a play pack manifest, and the two records
// of a game's output in a browser tab.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

// The kind index of an editor message name, matched exactly; otherwise the
// unknown-variant error listing the 30 kinds in index order.
Result<std::size_t> read_editor_message_kind(std::string_view name);

// The index of a play pack manifest key; otherwise the unknown-field error
// listing the five keys.
Result<std::size_t> read_play_pack_manifest_key(std::string_view key);

// One line of a game's output in a browser tab.
struct TabRunLine {
    std::string text;
};
ZEMBROOK_RECORD(TabRunLine, required<&R::text>("text"));
ZEMBROOK_RECORD_IN_SOURCE(TabRunLine);

// How that run ended.
struct TabRunEnd {
    std::string reason;
    std::optional<std::int64_t> code;
};
ZEMBROOK_RECORD(TabRunEnd, required<&R::reason>("reason"), defaulted<&R::code>("code"));
ZEMBROOK_RECORD_IN_SOURCE(TabRunEnd);

}  // namespace zembrook::codec
