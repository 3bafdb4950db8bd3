#pragma once
// Reading a child's output one line at a time.

#include <cstdio>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace zembrook {

// The next line without its line feed and a carriage return before it; none
// at the end of input; the system's error text when reading fails. A lone
// carriage return at the very end stays.
Result<std::optional<std::string>> read_trimmed_line(std::FILE* input);

}  // namespace zembrook
