#include "telemetry/screen_event.hpp"

#include <array>

namespace zembrook {

namespace {

constexpr std::array<std::string_view, 4> kScreenEvents{
    "desktop.screen_shown", "desktop.playtests_used", "desktop.steam_page_used", "desktop.video_studio_used"};

constexpr std::array<std::string_view, 13> kIdentifierKeys{
    "screen", "section", "host", "control", "kind", "from", "voice", "provider", "target", "step", "slot", "reason",
    "closedBy"};

constexpr std::array<std::string_view, 4> kFlagKeys{"music", "focus", "on", "editorOpen"};

// 1 to 40 bytes: a lowercase ASCII letter, then lowercase letters, digits, "_" and "-".
bool is_identifier(std::string_view s) {
    if (s.empty() || s.size() > 40) return false;
    if (s[0] < 'a' || s[0] > 'z') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// A non-negative integer written without fraction or exponent, within range.
void put_count(codec::Json& properties, const codec::Json& metadata, std::string_view key, std::uint64_t low,
               std::uint64_t high) {
    const auto* value = metadata.find(key);
    if (!value) return;
    auto n = value->as_u64();
    if (n && *n >= low && *n <= high) properties[key] = *n;
}

}  // namespace

Result<codec::Json> screen_event_properties(std::string_view event_name, const codec::Json& metadata) {
    bool known = false;
    for (auto name : kScreenEvents) known = known || name == event_name;
    if (!known) return fail("event_not_screen");
    codec::Json properties = codec::Json::Object{};
    for (auto key : kIdentifierKeys) {
        const auto* value = metadata.find(key);
        const std::string* text = value ? value->as_string() : nullptr;
        if (text && is_identifier(*text)) properties[key] = *text;
    }
    for (auto key : kFlagKeys) {
        const auto* value = metadata.find(key);
        if (value && value->is_bool()) properties[key] = *value;
    }
    put_count(properties, metadata, "shorts", 1, 3);
    put_count(properties, metadata, "drafted", 0, 100);
    return properties;
}

}  // namespace zembrook
