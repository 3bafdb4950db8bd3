#pragma once
// UTF-8 text handling shared by the text utilities: lossy decoding of bytes
// from files, children and the command line, and the Unicode notions of white
// space and letters that the scrubbers rely on.

#include <cstddef>
#include <string>
#include <string_view>

namespace zembrook {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The bytes as valid UTF-8: every invalid sequence becomes U+FFFD (one per
// maximal invalid subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// Decodes the character at `pos` of valid UTF-8 and moves `pos` past it.
// An invalid byte decodes as U+FFFD and is skipped alone.
char32_t next_char(std::string_view text, std::size_t& pos);

// The character that ends right before `pos` (pos > 0).
char32_t char_before(std::string_view text, std::size_t pos);

// Appends one character as UTF-8.
void append_char(std::string& out, char32_t c);

// Unicode White_Space.
bool is_unicode_whitespace(char32_t c);

// Unicode letters and numbers (alphabetic or numeric), ASCII included.
bool is_unicode_alphanumeric(char32_t c);

// A character that may stand inside a file path: letters and numbers of
// any script, "-", ".", "/", "\" and "_". The path scrubbers start a path
// only after a character that is none of these.
bool is_path_word_char(char32_t c);

inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Trims Unicode white space at both ends.
std::string_view trim_whitespace(std::string_view text);

// The first `count` characters of valid UTF-8 (the whole text when shorter).
std::string_view first_chars(std::string_view text, std::size_t count);

// Number of characters of valid UTF-8.
std::size_t char_count(std::string_view text);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zembrook
