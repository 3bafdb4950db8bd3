#pragma once
// Whether a name from the disk is UTF-8: names in a project need not be,
// and some records and listings take only those that are.

#include <string_view>

#include "base/utf8.hpp"

namespace zembrook {

// Lossy decoding changes exactly the invalid sequences.
inline bool is_valid_utf8(std::string_view bytes) { return utf8_lossy(bytes) == bytes; }

}  // namespace zembrook
