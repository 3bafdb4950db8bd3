#pragma once
// Byte strings to text: names in a project need not be UTF-8, but the texts
// built from them (temporary names, error details, decoded config files) are.

#include <string>
#include <string_view>

namespace zembrook {

// The bytes as UTF-8 with every invalid sequence (each maximal invalid
// subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Without Unicode white space at both ends (the text must be UTF-8).
std::string_view trim_whitespace(std::string_view text);

}  // namespace zembrook
