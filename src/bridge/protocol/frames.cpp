#include "bridge/protocol/frames.hpp"

#include <cmath>
#include <cstdlib>

namespace zembrook::bridge {
namespace {

constexpr std::string_view kNotWhole = "agent reply id is not a whole number";

// A number by the whole-number rule: integers as written, other numbers only
// when whole and within 32 bits.
std::optional<std::uint64_t> whole_number(const codec::Json& value) {
    if (value.is_u64()) return *value.as_u64();
    if (value.kind() == codec::Json::Kind::signed_int) return std::nullopt;
    if (!value.is_f64()) return std::nullopt;
    double d = *value.as_f64();
    if (!(d >= 0.0) || d > 4294967295.0 || std::floor(d) != d) return std::nullopt;
    return static_cast<std::uint64_t>(d);
}

}  // namespace

bool RequestIdCodec::read(codec::Reader& r, std::uint64_t& v) {
    codec::Json value;
    if (!r.read_json(value)) return false;
    auto whole = whole_number(value);
    if (!whole) return r.fail_here(std::string(kNotWhole));
    v = *whole;
    return true;
}

bool LenientCountCodec::read(codec::Reader& r, std::optional<std::uint64_t>& v) {
    codec::Json value;
    if (!r.read_json(value)) return false;
    if (value.is_null()) {
        v.reset();
        return true;
    }
    if (!value.is_number()) return r.fail_here("files is not a number");
    v = whole_number(value);
    return true;
}

bool OptionalAnyCodec::read(codec::Reader& r, std::optional<codec::Json>& v) {
    codec::Json value;
    if (!r.read_json(value)) return false;
    if (value.is_null()) v.reset();
    else v = std::move(value);
    return true;
}

// Frames nest at most 127 levels, the frame's own object being the first.
constexpr int kFrameNestingLevels = 127;

Result<BridgeClientMessage> parse_client_message(std::string_view text) {
    return codec::read<BridgeClientMessage, OneMemberKindCodec<BridgeClientMessage>>(text, kFrameNestingLevels);
}

std::string encode_bridge_frame(const BridgeFrame& frame) {
    codec::Writer w;
    w.begin_object();
    std::visit(
        [&w](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, HelloAnswer>) {
                w.key("hello");
                w.begin_object();
                w.key("ok");
                w.boolean(f.ok);
                w.key("version");
                w.string(f.version);
                w.key("hostMode");
                w.string(f.host_mode);
                w.end_object();
            } else if constexpr (std::is_same_v<F, InvokeResult>) {
                w.key("result");
                w.begin_object();
                w.key("id");
                w.unsigned_int(f.id);
                w.key("ok");
                w.boolean(f.ok);
                if (f.json) {
                    w.key("json");
                    w.string(*f.json);
                }
                if (f.error) {
                    w.key("error");
                    w.json(*f.error);
                }
                w.end_object();
            } else {
                w.key("event");
                w.begin_object();
                w.key("name");
                w.string(f.name);
                w.key("payload");
                w.json(f.payload);
                w.end_object();
            }
        },
        frame);
    w.end_object();
    return w.take();
}

codec::Json build_agent_request(std::uint64_t id, std::string_view method, codec::Json params) {
    codec::Json inner = codec::Json::Object{};
    inner["id"] = id;
    inner["method"] = method;
    inner["params"] = std::move(params);
    codec::Json out = codec::Json::Object{};
    out["agentRequest"] = std::move(inner);
    return out;
}

std::string encode_editor_message(codec::Json message) {
    codec::Json out = codec::Json::Object{};
    out["editor"] = std::move(message);
    return out.dump();
}

}  // namespace zembrook::bridge
