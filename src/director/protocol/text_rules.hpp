#pragma once
// The narrow forms that words and texts taken from the coordinator must fit
// before they reach an event, a record or telemetry. Lengths are in bytes of
// UTF-8; every check is pure and bounded by the text's length.

#include <cstddef>
#include <string_view>

namespace zembrook::director {

// 1 to `max` bytes: a lower-case ASCII letter, then lower-case letters,
// digits or "_".
bool is_snake_word(std::string_view text, std::size_t max);
// 1 to `max` bytes of ASCII letters, digits, "-", ".", ":" and "_".
bool is_identity_text(std::string_view text, std::size_t max);
// 1 to 64 bytes of ASCII letters, digits, "_" and "-".
bool is_key_word(std::string_view text);
// 1 to 160 bytes of ASCII letters, digits, "*", ".", "[", "]" and "_".
bool is_argument_text(std::string_view text);
// At most `max` bytes, no control character but tab and line feed (code
// points 0-8, 11-31 and 127-159 refused). The text is valid UTF-8 already.
bool is_clean_text(std::string_view text, std::size_t max);
// No control character at all (code points 0-31 and 127-159).
bool is_single_line_text(std::string_view text);
// 1 to 80 bytes of ASCII letters, digits, "-", ".", "/" and "_": the machine
// words of the silence evidence and of permission tool names.
bool is_evidence_word(std::string_view text);
// A lower-case identifier of at most 128 bytes: the codes that name why a
// conversation could not be resumed or kept, and diagnostic codes.
inline bool is_lower_identifier(std::string_view text) { return is_snake_word(text, 128); }

}  // namespace zembrook::director
