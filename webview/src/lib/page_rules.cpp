#include "lib/page_rules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace zembrook::webview {
namespace {

template <class Int>
Int saturate(double value, Int nan_value) {
    if (std::isnan(value)) return nan_value;
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

std::uint32_t extent(float value) {
    if (std::isnan(value)) return 1;
    return std::max<std::uint32_t>(1, saturate<std::uint32_t>(value, 1));
}

}  // namespace

Placement placement_of(float x, float y, float width, float height) {
    return {saturate<std::int32_t>(x, 0), saturate<std::int32_t>(y, 0), extent(width), extent(height)};
}

std::uint8_t colour_channel(float value) {
    if (std::isnan(value)) return 0;
    const double scaled = std::round(static_cast<double>(value) * 255.0);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

Rgba8 colour_of(float r, float g, float b, float a) {
    return {colour_channel(r), colour_channel(g), colour_channel(b), colour_channel(a)};
}

bool is_header_name(std::string_view name) {
    if (name.empty()) return false;
    static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
               kTokenMarks.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 32 && u != 9) || u == 127;
    });
}

// ---- key codes ---------------------------------------------------------------

namespace {

constexpr std::uint32_t kSpecial = 0x400000;

std::unordered_map<std::string, std::uint32_t> make_key_codes() {
    std::unordered_map<std::string, std::uint32_t> table;
    for (char c = '0'; c <= '9'; ++c) table[std::string(1, c)] = static_cast<std::uint32_t>(c);
    for (char c = 'A'; c <= 'Z'; ++c) {
        table[std::string(1, c)] = static_cast<std::uint32_t>(c);
        table[std::string(1, static_cast<char>(c - 'A' + 'a'))] = static_cast<std::uint32_t>(c);
    }
    for (int i = 0; i <= 9; ++i) table[std::string("Numpad").append(std::to_string(i))] = kSpecial | (0x86 + i);
    for (int i = 1; i <= 12; ++i) table[std::string("F").append(std::to_string(i))] = kSpecial | (0x1C + i - 1);
    const std::pair<const char*, std::uint32_t> named[] = {
        {"ArrowUp", 0x10},        {"ArrowDown", 0x12},      {"ArrowLeft", 0x0F},       {"ArrowRight", 0x11},
        {"Enter", 0x05},          {"NumpadEnter", 0x06},    {"Tab", 0x02},             {"Backspace", 0x04},
        {"Escape", 0x01},         {"CapsLock", 0x19},       {"ScrollLock", 0x1B},      {"NumLock", 0x1A},
        {"PrintScreen", 0x0A},    {"Pause", 0x09},          {"Insert", 0x07},          {"Home", 0x0D},
        {"PageUp", 0x13},         {"Delete", 0x08},         {"End", 0x0E},             {"PageDown", 0x14},
        {"Shift", 0x15},          {"Control", 0x16},        {"Alt", 0x18},             {"AltGraph", 0x18},
        {"Meta", 0x17},           {"ContextMenu", 0x42},    {"NumpadMultiply", 0x81},  {"NumpadDivide", 0x82},
        {"NumpadAdd", 0x85},      {"NumpadSubtract", 0x83}, {"NumpadDecimal", 0x84},
    };
    for (const auto& [key, code] : named) table[key] = kSpecial | code;
    table["Space"] = 0x20;
    table[" "] = 0x20;
    for (char c : std::string_view("`~!@#$%^&*()-_=+[]{}\\|;:'\",<.>/?")) table[std::string(1, c)] = static_cast<unsigned char>(c);
    return table;
}

}  // namespace

std::uint32_t page_key_code(std::string_view key) {
    static const auto table = make_key_codes();
    auto it = table.find(std::string(key));
    return it == table.end() ? 0 : it->second;
}

Button page_button(std::optional<std::int64_t> button) {
    if (button) {
        switch (*button) {
            case 1: return {3, 4};
            case 2: return {2, 2};
            case 3: return {4, 0};
            case 4: return {5, 0};
            default: break;
        }
    }
    return {1, 1};
}

// ---- input messages ----------------------------------------------------------

namespace {

// Reads the top level of one JSON object, counting the depth of everything
// below it so a deeply nested text is refused without building it.
class MessageReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    InputMessage message{InputMessage::Kind::MouseMove};
    std::optional<std::string> type;
    bool top_is_object = false;

    bool null() override { return value_seen(); }
    bool boolean(bool v) override {
        if (at_member()) {
            if (key_ == "shift") message.shift = v;
            else if (key_ == "ctrl") message.ctrl = v;
            else if (key_ == "alt") message.alt = v;
            else if (key_ == "meta") message.meta = v;
        }
        return value_seen();
    }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        return v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
                   ? number(static_cast<double>(v), false)
                   : integer(static_cast<std::int64_t>(v));
    }
    bool number_float(number_float_t v, const string_t&) override { return number(v, false); }
    bool string(string_t& v) override {
        if (at_member()) {
            if (key_ == "type") type = v;
            else if (key_ == "key") message.key = v;
        }
        return value_seen();
    }
    bool binary(binary_t&) override { return value_seen(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) top_is_object = true;
        return enter();
    }
    bool key(string_t& k) override {
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool at_member() const { return depth_ == 1; }
    bool value_seen() {
        if (depth_ == 1) key_.clear();
        return true;
    }
    bool enter() {
        if (depth_ == 1) key_.clear();
        return ++depth_ <= kMaxMessageDepth;
    }
    bool leave() {
        --depth_;
        return true;
    }
    bool integer(std::int64_t v) {
        if (at_member() && key_ == "button") message.button = v;
        return number(static_cast<double>(v), true);
    }
    bool number(double v, bool integral) {
        if (at_member()) {
            const auto f = static_cast<float>(v);
            if (key_ == "x") message.x = f;
            else if (key_ == "y") message.y = f;
            else if (key_ == "movementX") message.movement_x = f;
            else if (key_ == "movementY") message.movement_y = f;
            else if (key_ == "deltaX") message.delta_x = f;
            else if (key_ == "deltaY") message.delta_y = f;
            else if (key_ == "button" && !integral) message.button.reset();
        }
        return value_seen();
    }
    int depth_ = 0;
    std::string key_;
};

}  // namespace

std::optional<InputMessage> read_input_message(std::string_view text) {
    MessageReader reader;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok || !reader.top_is_object || !reader.type) return std::nullopt;
    using Kind = InputMessage::Kind;
    static const std::pair<std::string_view, Kind> kKinds[] = {
        {"_key_down", Kind::KeyDown},     {"_key_up", Kind::KeyUp},         {"_mouse_down", Kind::MouseDown},
        {"_mouse_up", Kind::MouseUp},     {"_mouse_move", Kind::MouseMove}, {"_mouse_wheel", Kind::MouseWheel},
    };
    for (const auto& [name, kind] : kKinds) {
        if (*reader.type == name) {
            reader.message.kind = kind;
            return reader.message;
        }
    }
    return std::nullopt;
}

// ---- scripts and addresses ---------------------------------------------------

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string post_message_script(std::string_view message) {
    return "document.dispatchEvent(new CustomEvent('message', {\"detail\":" + json_string(message) + "}))";
}

std::string normalise_load_url(std::string_view url) {
    constexpr std::string_view kRes = "res://";
    if (url.size() <= 5 || !url.starts_with(kRes)) return std::string(url);
    std::string rest(url.substr(kRes.size()));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return std::string(kRes) + rest;
}

std::string origin_of(std::string_view url) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::string(url);
    const std::string scheme = lower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return std::string(url.substr(0, std::min(url.find_first_of("?#"), url.size())));
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#\\"), rest.size()));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return scheme + "://" + lower(authority);
}

const std::string_view kInputForwardingScript = R"JS((() => {
  const send = (m) => { if (document.hasFocus() && window.ipc) window.ipc.postMessage(JSON.stringify(m)); };
  const mouse = (type) => (e) => send({ type, x: e.clientX, y: e.clientY, movementX: e.movementX,
                                        movementY: e.movementY, button: e.button });
  document.addEventListener("mousemove", mouse("_mouse_move"));
  document.addEventListener("mousedown", mouse("_mouse_down"));
  document.addEventListener("mouseup", mouse("_mouse_up"));
  document.addEventListener("wheel", (e) => send({ type: "_mouse_wheel", x: e.clientX, y: e.clientY,
    deltaX: e.deltaX, deltaY: e.deltaY, shift: e.shiftKey, ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey }));
  const key = (type) => (e) => {
    const own = e.key === "Alt" || e.key === "Shift" || e.key === "Control" || e.key === "Meta";
    send({ type, key: e.key, code: e.code, keyCode: e.keyCode, shift: own ? false : e.shiftKey,
           ctrl: own ? false : e.ctrlKey, alt: own ? false : e.altKey, meta: own ? false : e.metaKey });
  };
  document.addEventListener("keydown", key("_key_down"));
  document.addEventListener("keyup", key("_key_up"));
})();)JS";

}  // namespace zembrook::webview
