#pragma once
// Small readers and writers of tokens inside texts: identifiers, digits,
// slugs, canonical UUIDs and configuration values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrook {

// Takes the run of ASCII letters, digits and "_" at the front of `rest` and
// advances `rest` past it.
std::string_view take_identifier_prefix(std::string_view& rest);

// Takes the run of "0" to "9" at the front of `rest` and advances past it.
std::string_view take_leading_digits(std::string_view& rest);

// Appends the text with every character other than ASCII letters, digits
// and "-" written as "_".
void append_slug_chars(std::string_view text, std::string& out);

// Whether the text is a version-4 UUID in its canonical lower-case
// hyphenated form (8-4-4-4-12), exactly.
bool is_canonical_uuid_v4(std::string_view text);

// One round of per-cent decoding of the bytes; nothing when a "%" is not
// followed by two hexadecimal digits. The result may be any bytes.
std::optional<std::string> percent_decode_strict(std::string_view text);

// One entry of a parsed configuration section, in file order.
struct ConfigEntry {
    std::string key;
    std::string value;
};

// The value of the first entry with exactly that key, trimmed; nothing when
// no entry has it.
std::optional<std::string> find_config_value(const std::vector<ConfigEntry>& section, std::string_view key);

}  // namespace zembrook
