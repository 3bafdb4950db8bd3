#include "codec/error_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "codec/record.hpp"

namespace zembrook::codec {

void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    if (std::signbit(value)) out += '-';
    value = std::fabs(value);
    if (value == 0) {
        out += "0.0";
        return;
    }
    // The shortest digits that read back to the same value, then laid out as
    // the files and messages the program shares have them: positional while
    // the point stays within 16 places, otherwise with an exponent.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
    auto e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits += c;
    int exp10 = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
    int length = static_cast<int>(digits.size());
    int k = exp10 - (length - 1);  // value = digits * 10^k
    int kk = length + k;           // position of the decimal point
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += digits[0];
        out += '.';
        out += digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
}

std::string float_text(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

namespace {

// A found text as error texts quote it, and as the peers matching on those
// texts expect it: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < s.size() &&
                   (static_cast<unsigned char>(s[i + 1]) <= 0x9f || static_cast<unsigned char>(s[i + 1]) == 0xad)) {
            // C1 controls and the soft hyphen are not printable either.
            out += fmt::format("\\u{{{:x}}}", (static_cast<unsigned char>(s[i + 1]) & 0x3f) | 0x80);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

Unexpected Unexpected::of(const Json& value) {
    Unexpected u;
    switch (value.kind()) {
        case Json::Kind::null: u.kind = Kind::null; break;
        case Json::Kind::boolean: u.kind = Kind::boolean; u.b = *value.as_bool(); break;
        case Json::Kind::unsigned_int: u.kind = Kind::unsigned_int; u.u = *value.as_u64(); break;
        case Json::Kind::signed_int: u.kind = Kind::signed_int; u.i = *value.as_i64(); break;
        case Json::Kind::floating: u.kind = Kind::floating; u.f = *value.as_f64(); break;
        case Json::Kind::string: u.kind = Kind::string; u.s = *value.as_string(); break;
        case Json::Kind::array: u.kind = Kind::sequence; break;
        case Json::Kind::object: u.kind = Kind::map; break;
    }
    return u;
}

std::string Unexpected::text() const {
    switch (kind) {
        case Kind::boolean: return fmt::format("boolean `{}`", b);
        case Kind::unsigned_int: return fmt::format("integer `{}`", u);
        case Kind::signed_int: return fmt::format("integer `{}`", i);
        case Kind::floating: return "floating point `" + float_text(f) + "`";
        case Kind::string: return "string " + debug_quoted(s);
        case Kind::null: return "null";
        case Kind::sequence: return "sequence";
        case Kind::map: return "map";
    }
    return "null";
}

std::string invalid_type(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found.text(), expected);
}

std::string invalid_value(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found.text(), expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant_text(std::string_view found, std::span<const std::string_view> names) {
    if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", found);
    return fmt::format("unknown variant `{}`, expected {}", found, one_of_text(names));
}

}  // namespace zembrook::codec
