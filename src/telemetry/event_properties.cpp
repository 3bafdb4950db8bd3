#include "telemetry/event_properties.hpp"

#include <string>
#include <vector>

#include "base/text_scrub.hpp"

namespace zembrook {
namespace {

std::pair<std::string_view, std::string_view> split_code(std::string_view error) {
    auto colon = error.find(':');
    if (colon == std::string_view::npos) return {error, {}};
    return {error.substr(0, colon), error.substr(colon + 1)};
}

bool all_digits(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A value shown as it is only when it cannot carry a local path.
std::string path_safe_value(std::string_view value) {
    if (value == "none") return "none";
    bool token = !value.empty() && value.size() <= 64;
    for (char c : value)
        token = token && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.');
    return token ? std::string(value) : "[path]";
}

std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return parts;
        text.remove_prefix(colon + 1);
    }
}

std::string cut_and_trim(std::string text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) {
            text.resize(i);
            break;
        }
    }
    return collapse_whitespace(text);
}

}  // namespace

codec::Json reason_event_properties(std::string_view reason, const codec::Json& extra) {
    codec::Json properties = codec::Json::Object{};
    properties["reason"] = std::string(extract_error_code(reason));
    if (const auto* members = extra.as_object())
        for (const auto& [key, value] : *members) properties[key] = value;
    return properties;
}

codec::Json error_event_properties(std::string_view error) {
    auto [code, rest] = split_code(error);
    codec::Json extra = codec::Json::Object{};
    if (auto detail = summarize_to_one_line(rest)) extra["detail"] = *detail;
    return reason_event_properties(code, extra);
}

codec::Json installed_resource_failure_properties(std::string_view error) {
    auto [code, rest] = split_code(error);
    codec::Json extra = codec::Json::Object{};
    auto parts = split_colons(rest);
    if (!rest.empty() && parts.size() == 4 && parts[0].starts_with("found=") && parts[1].starts_with("expected=") &&
        parts[2].starts_with("unexpected=") && parts[3].starts_with("missing=") &&
        all_digits(parts[0].substr(6), 9) && all_digits(parts[1].substr(9), 9)) {
        extra["detail"] = "found=" + std::string(parts[0].substr(6)) + " expected=" + std::string(parts[1].substr(9)) +
                          " unexpected=" + path_safe_value(parts[2].substr(11)) +
                          " missing=" + path_safe_value(parts[3].substr(8));
    } else if (auto detail = cut_and_trim(collapse_whitespace(rest), 240); !detail.empty()) {
        extra["detail"] = detail;
    }
    return reason_event_properties(code, extra);
}

}  // namespace zembrook
