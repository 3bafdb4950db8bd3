#include "growth/plan_fields.hpp"

#include <fmt/format.h>

#include "base/text_scrub.hpp"
#include "base/utf8.hpp"

namespace zembrook::growth {

namespace {

constexpr std::size_t kSourceLabelChars = 160;

bool has_whitespace(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_unicode_whitespace(next_char(text, pos))) return true;
    }
    return false;
}

}  // namespace

Result<std::optional<std::string>> read_text_field(const codec::Json* value, std::string_view field,
                                                   std::size_t max_chars, bool required) {
    const std::string* text = value ? value->as_string() : nullptr;
    std::string collapsed = text ? collapse_whitespace(*text) : std::string();
    if (collapsed.empty()) {
        if (required) return std::unexpected(fmt::format("bad_request: {} is required.", field));
        return std::nullopt;
    }
    if (char_count(collapsed) > max_chars) {
        return std::unexpected(fmt::format("bad_request: {} is longer than {} characters.", field, max_chars));
    }
    return collapsed;
}

std::optional<LaunchPlanSource> read_plan_source(const codec::Json& value) {
    if (!value.is_object()) return std::nullopt;
    const codec::Json* label = value.find("label");
    const std::string* label_text = label ? label->as_string() : nullptr;
    if (!label_text) return std::nullopt;
    std::string collapsed = collapse_whitespace(*label_text);
    LaunchPlanSource source{std::string(first_chars(collapsed, kSourceLabelChars)), std::nullopt};
    if (source.label.empty()) return std::nullopt;
    if (const codec::Json* url = value.find("url"); url && url->as_string()) {
        std::string_view trimmed = trim_whitespace(*url->as_string());
        bool web = trimmed.starts_with("https://") || trimmed.starts_with("http://");
        if (web && !has_whitespace(trimmed)) source.url = std::string(trimmed);
    }
    return source;
}

}  // namespace zembrook::growth
