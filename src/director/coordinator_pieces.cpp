#include "director/coordinator_pieces.hpp"

namespace zembrook::codec {

bool Codec<CoordinatorAskRequestId>::read(Reader& r, CoordinatorAskRequestId& v) {
    // The whole value is taken first, as an untagged choice must; it is
    // bounded by the reader's own nesting and size rules.
    Json value;
    if (!r.read_json(value)) return false;
    if (const std::string* text = value.as_string()) {
        v.value = *text;
        return true;
    }
    if (value.is_i64()) {
        v.value = *value.as_i64();
        return true;
    }
    return r.fail_here("data did not match any variant of untagged enum CoordinatorAskRequestId");
}

void Codec<CoordinatorAskRequestId>::write(Writer& w, const CoordinatorAskRequestId& v) {
    if (const auto* text = std::get_if<std::string>(&v.value)) w.string(*text);
    else w.signed_int(std::get<std::int64_t>(v.value));
}

Json Codec<CoordinatorAskRequestId>::to_json(const CoordinatorAskRequestId& v) {
    if (const auto* text = std::get_if<std::string>(&v.value)) return Json(*text);
    return Json(std::get<std::int64_t>(v.value));
}

}  // namespace zembrook::codec

// The codecs of the records coordinator_pieces.hpp declares.
namespace zembrook {
ZEMBROOK_RECORD_CODEC(CoordinatorOwnAiUsageWindow);
ZEMBROOK_RECORD_CODEC(CoordinatorMcpConnector);
}  // namespace zembrook
