#include "codec/asset_answers.hpp"

#include <array>

#include <fmt/format.h>

#include "codec/error_text.hpp"
#include "codec/readers.hpp"

namespace zembrook::codec {

namespace {
constexpr std::array<std::string_view, 3> kPauseReasons{"network", "drive_missing", "game_running"};
}

bool Codec<DownloadPauseReason>::read(Reader& r, DownloadPauseReason& v) {
    Json value;
    if (!r.read_json(value)) return false;
    if (auto index = value.as_u64()) {
        if (*index >= kPauseReasons.size()) {
            Unexpected found;
            found.kind = Unexpected::Kind::unsigned_int;
            found.u = *index;
            return r.fail_here(invalid_value(found, "variant index 0 <= i < 3"));
        }
        v = static_cast<DownloadPauseReason>(*index);
        return true;
    }
    // Otherwise as any enumeration taken whole: its text, or an object of one
    // key naming it with null as its value.
    ValueReader tree(value);
    std::size_t index = 0;
    if (!tree.read_variant(kPauseReasons, index)) return r.fail_here(tree.error().message);
    v = static_cast<DownloadPauseReason>(index);
    return true;
}

void Codec<DownloadPauseReason>::write(Writer& w, DownloadPauseReason v) {
    w.string(kPauseReasons[static_cast<std::size_t>(v)]);
}

Json Codec<DownloadPauseReason>::to_json(DownloadPauseReason v) {
    return Json(kPauseReasons[static_cast<std::size_t>(v)]);
}

void Codec<DownloadPauseReason>::ts_type(TsWriter& w) { write_literal_union_ts(w, kPauseReasons); }

}  // namespace zembrook::codec

// The codecs of the records asset_answers.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(AssetPreviewAnswer);
ZEMBROOK_RECORD_CODEC(AssetSearchItem);
ZEMBROOK_RECORD_CODEC(AssetSearchAnswer);
ZEMBROOK_RECORD_CODEC(ClaudeModelDefault);
ZEMBROOK_RECORD_CODEC(ClaudeCodeUpdate);
ZEMBROOK_RECORD_CODEC(PromptProgress);
}  // namespace zembrook::codec
