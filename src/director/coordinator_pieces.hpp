#pragma once
// Pieces of what the program and the coordinator exchange that are read or
// written on their own: a usage window of the person's own AI provider (in
// the limits envelope), the id of an ask (in the ask envelope, and given back
// by the page when it answers), and one MCP connector of the launch
// configuration. The envelopes around them belong to the turn's protocol.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "codec/record.hpp"

namespace zembrook {

// One usage window the provider reports. Stored per provider as a value tree
// (`codec::to_json`), so its keys stand in byte order there.
struct CoordinatorOwnAiUsageWindow {
    std::optional<std::uint32_t> minutes;     // length of the window
    std::optional<std::string> scope;         // as the provider names it
    std::optional<double> used_percent;
    std::optional<std::uint64_t> resets_at;   // seconds since 1970-01-01 UTC
    bool limiting = false;                    // this window limits use now
    friend bool operator==(const CoordinatorOwnAiUsageWindow&, const CoordinatorOwnAiUsageWindow&) = default;
};
ZEMBROOK_RECORD(CoordinatorOwnAiUsageWindow,
    optional_null<&R::minutes>("minutes"),
    optional_null<&R::scope>("scope"),
    optional_null<&R::used_percent>("usedPercent"),
    optional_null<&R::resets_at>("resetsAt"),
    required<&R::limiting>("limiting"));
ZEMBROOK_RECORD_IN_SOURCE(CoordinatorOwnAiUsageWindow);

// An ask's id: a JSON text or a signed 64-bit integer, kept as whichever it
// was, since the page must give back the same value. Anything else is
// refused with one message; why each form failed is not told.
struct CoordinatorAskRequestId {
    std::variant<std::string, std::int64_t> value;
    friend bool operator==(const CoordinatorAskRequestId&, const CoordinatorAskRequestId&) = default;
};

// One element of the launch configuration's `mcpConnectors`. The credential
// is an access token: the element is written only into the coordinator's
// input, never logged.
struct CoordinatorMcpConnector {
    std::string id;          // in the program's connector catalogue
    std::string name;        // display name
    std::string url;         // the connector's MCP endpoint
    std::string credential;  // token the coordinator calls the endpoint with
    std::optional<std::string> repository;  // GitHub only: "owner/name"
};
ZEMBROOK_RECORD(CoordinatorMcpConnector,
    required<&R::id>("id"),
    required<&R::name>("name"),
    required<&R::url>("url"),
    required<&R::credential>("credential"),
    optional_omit<&R::repository>("repository"));
ZEMBROOK_RECORD_IN_SOURCE(CoordinatorMcpConnector);

}  // namespace zembrook

namespace zembrook::codec {

template <>
struct Codec<CoordinatorAskRequestId> {
    static bool read(Reader& r, CoordinatorAskRequestId& v);
    static void write(Writer& w, const CoordinatorAskRequestId& v);
    static Json to_json(const CoordinatorAskRequestId& v);
    static void ts_type(TsWriter& w) { w.text("string | number"); }
};

}  // namespace zembrook::codec
