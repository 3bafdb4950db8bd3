#pragma once
// The rules of the page view that need neither GTK nor the engine: where the
// view goes over the node, its background colour, which first-page headers
// are sent, the page's input messages and key codes, the script that
// delivers `post_message`, the `res://` spelling of `load_url`, and the
// origin of an address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zembrook::webview {

// The node's rectangle in whole pixels of the engine window.
struct Placement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool operator==(const Placement&) const = default;
};
Placement placement_of(float x, float y, float width, float height);

struct Rgba8 {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba8&) const = default;
};
std::uint8_t colour_channel(float value);
Rgba8 colour_of(float r, float g, float b, float a);

// A first-page header is sent only with a valid field name and a value free
// of control characters other than tab.
bool is_header_name(std::string_view name);
bool is_header_value(std::string_view value);

// The engine's key code for the page's key text; 0 when it has none.
std::uint32_t page_key_code(std::string_view key);
inline constexpr std::size_t kPageKeyCodeCount = 149;

// The engine's button index for the page's "button" value (absent or not an
// integer: the main button), and the held-mask bit it changes (0: none).
struct Button {
    std::int64_t index;
    std::uint64_t mask_bit;
};
Button page_button(std::optional<std::int64_t> button);

// One of the page's input messages. Members absent or of another JSON type
// keep their defaults.
struct InputMessage {
    enum class Kind { KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, MouseWheel } kind;
    float x = 0, y = 0;
    float movement_x = 0, movement_y = 0;
    float delta_x = 0, delta_y = 0;
    std::optional<std::int64_t> button;  // only a JSON integer counts
    std::string key;
    bool shift = false, ctrl = false, alt = false, meta = false;
};
inline constexpr int kMaxMessageDepth = 128;
// An input message, or nothing for a text to pass on as an application
// message (not JSON, too deep, not an object, no string "type", an unknown type).
std::optional<InputMessage> read_input_message(std::string_view text);

// The script that hands `message` to the page as a "message" event.
std::string post_message_script(std::string_view message);
// A JSON string literal of `text` with the escapes `post_message` uses.
std::string json_string(std::string_view text);

// `load_url`'s address: backslashes of a "res://" address become slashes.
std::string normalise_load_url(std::string_view url);

// "scheme://host[:port]" in lower case for hierarchical addresses, the
// address without query and fragment otherwise ("about:blank").
std::string origin_of(std::string_view url);

// The page's script that reports its input (`forward_input_events`).
extern const std::string_view kInputForwardingScript;

}  // namespace zembrook::webview
