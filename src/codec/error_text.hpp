#pragma once
// The pieces of reading-error texts. Their wording is fixed, so that every
// record of the program fails with the texts its peers and the web interface
// already match on. Internal to the codec kit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "codec/json.hpp"

namespace zembrook::codec {

// A float in the form stored files and peers' messages have it (the shortest
// digits that read back the same): "1.0", "2.5", "1e300", "1.5e-7", "-0.0".
void append_float(std::string& out, double value);
std::string float_text(double value);

// What was found where something else was expected: "integer `5`",
// "floating point `2.5`", "string \"x\"", "null", "sequence", "map".
struct Unexpected {
    enum class Kind : std::uint8_t { boolean, unsigned_int, signed_int, floating, string, null, sequence, map };
    Kind kind = Kind::null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string_view s;

    static Unexpected of(const Json& value);
    std::string text() const;
};

std::string invalid_type(const Unexpected& found, std::string_view expected);
std::string invalid_value(const Unexpected& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected `a` or `b`" (the names in declaration order).
std::string unknown_variant_text(std::string_view found, std::span<const std::string_view> names);

}  // namespace zembrook::codec
