// The JSON text reader. Its error texts, and the places at which it reports
// them, are fixed step by step: the web interface, the coordinator and checks
// on stored files match against them.

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/utf8.hpp"
#include "codec/readers.hpp"

namespace zembrook::codec {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}


bool find_variant(std::string_view found, std::span<const std::string_view> names, std::size_t& index) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == found) {
            index = k;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- positions and errors --------------------------------------------------

void TextReader::position_at(std::size_t index, ReadError& e) const {
    std::size_t start_of_line = 0, line = 1;
    for (std::size_t k = 0; k < index; ++k) {
        if (p_[k] == '\n') {
            ++line;
            start_of_line = k + 1;
        }
    }
    e.line = line;
    e.column = index - start_of_line;
}

bool TextReader::consumed_error(std::string_view message, ErrorCategory category) {
    ReadError e{std::string(message), category};
    position_at(i_, e);
    return record_error(std::move(e));
}

bool TextReader::peek_error(std::string_view message, ErrorCategory category) {
    ReadError e{std::string(message), category};
    position_at(std::min(i_ + 1, n_), e);
    return record_error(std::move(e));
}

bool TextReader::fix() {
    if (failed_ && error_.line == 0) position_at(i_, error_);
    return false;
}

int TextReader::skip_whitespace() {
    while (i_ < n_) {
        char c = p_[i_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++i_;
    }
    return peek();
}

// ---- tokens ----------------------------------------------------------------

bool TextReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (i_ >= n_) return consumed_error(kEofValue, ErrorCategory::eof);
        if (p_[i_++] != expected) return syntax("expected ident");
    }
    return true;
}

bool TextReader::parse_number(Number& out) {
    const std::size_t start = i_;
    bool positive = true;
    if (p_[i_] == '-') {
        ++i_;
        positive = false;
    }
    if (i_ >= n_) return consumed_error(kEofValue, ErrorCategory::eof);
    char first = p_[i_++];
    std::uint64_t significand = 0;
    bool is_float = false;
    if (first == '0') {
        // Only one leading zero.
        if (is_digit(peek())) return peek_syntax("invalid number");
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (is_digit(peek())) {
            auto digit = static_cast<std::uint64_t>(p_[i_] - '0');
            if (significand > (UINT64_MAX - digit) / 10) is_float = true;  // too long for u64: a float
            else if (!is_float) significand = significand * 10 + digit;
            ++i_;
        }
    } else {
        return syntax("invalid number");
    }
    if (peek() == '.') {
        is_float = true;
        ++i_;
        std::size_t digits = 0;
        while (is_digit(peek())) ++i_, ++digits;
        if (digits == 0) {
            if (i_ < n_) return peek_syntax("invalid number");
            return peek_error(kEofValue, ErrorCategory::eof);
        }
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        ++i_;
        if (peek() == '+' || peek() == '-') ++i_;
        if (i_ >= n_) return consumed_error(kEofValue, ErrorCategory::eof);
        if (!is_digit(p_[i_++])) return syntax("invalid number");
        while (is_digit(peek())) ++i_;
    }
    if (!is_float) {
        if (positive) {
            out.kind = Number::Kind::u64;
            out.u = significand;
        } else if (significand != 0 && significand <= (1ull << 63)) {
            out.kind = Number::Kind::i64;
            out.i = static_cast<std::int64_t>(0 - significand);
        } else {
            // -0 keeps its sign only as a float; negatives beyond 64 bits fit
            // no integer.
            out.kind = Number::Kind::f64;
            out.f = -static_cast<double>(significand);
        }
        return true;
    }
    out.kind = Number::Kind::f64;
    auto [end, ec] = std::from_chars(p_ + start, p_ + i_, out.f);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is refused.
        std::string_view lexeme(p_ + start, i_ - start);
        auto e_at = lexeme.find_first_of("eE");
        std::string_view mantissa = lexeme.substr(0, e_at);
        long exponent = e_at == std::string_view::npos ? 0 : std::strtol(std::string(lexeme.substr(e_at + 1)).c_str(), nullptr, 10);
        auto point = mantissa.find('.');
        auto first_nonzero = mantissa.find_first_of("123456789");
        // Far beyond any double either way; keeps the sum below from overflowing.
        long magnitude = std::clamp(exponent, -1000000000L, 1000000000L);
        if (first_nonzero != std::string_view::npos) {
            std::size_t int_end = point == std::string_view::npos ? mantissa.size() : point;
            magnitude += first_nonzero < int_end ? static_cast<long>(int_end - first_nonzero)
                                                 : -static_cast<long>(first_nonzero - int_end - 1);
        }
        if (magnitude > 0) return syntax("number out of range");
        out.f = positive ? 0.0 : -0.0;
    }
    return true;
}

bool TextReader::parse_hex4(std::uint16_t& out) {
    if (i_ + 4 > n_) {
        i_ = n_;
        return consumed_error(kEofString, ErrorCategory::eof);
    }
    std::uint16_t value = 0;
    for (int k = 0; k < 4; ++k) {
        int h = hex_value(p_[i_++]);
        if (h < 0) return syntax("invalid escape");
        value = static_cast<std::uint16_t>(value * 16 + h);
    }
    out = value;
    return true;
}

bool TextReader::parse_escape(std::string& out) {
    if (i_ >= n_) return consumed_error(kEofString, ErrorCategory::eof);
    char c = p_[i_++];
    switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return syntax("invalid escape");
    }
    std::uint16_t n1 = 0;
    if (!parse_hex4(n1)) return false;
    if (n1 >= 0xdc00 && n1 <= 0xdfff) return syntax("lone leading surrogate in hex escape");
    if (n1 < 0xd800 || n1 > 0xdbff) {
        append_utf8(out, n1);
        return true;
    }
    // A character beyond the basic plane: two escapes of UTF-16 surrogates.
    if (i_ >= n_) return consumed_error(kEofString, ErrorCategory::eof);
    if (p_[i_++] != '\\') return syntax("unexpected end of hex escape");
    if (i_ >= n_) return consumed_error(kEofString, ErrorCategory::eof);
    if (p_[i_++] != 'u') return syntax("unexpected end of hex escape");
    std::uint16_t n2 = 0;
    if (!parse_hex4(n2)) return false;
    if (n2 < 0xdc00 || n2 > 0xdfff) return syntax("lone leading surrogate in hex escape");
    append_utf8(out, ((static_cast<std::uint32_t>(n1) - 0xd800) << 10 | (static_cast<std::uint32_t>(n2) - 0xdc00)) + 0x10000);
    return true;
}

bool TextReader::parse_string(std::string_view& out) {
    std::size_t start = i_;
    bool escaped = false;
    for (;;) {
        while (i_ < n_) {
            auto c = static_cast<unsigned char>(p_[i_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++i_;
        }
        if (i_ >= n_) return consumed_error(kEofString, ErrorCategory::eof);
        char c = p_[i_];
        if (c == '"') {
            if (escaped) {
                scratch_.append(p_ + start, i_ - start);
                out = scratch_;
            } else {
                out = std::string_view(p_ + start, i_ - start);
            }
            ++i_;
            if (!is_valid_utf8(out)) return syntax("invalid unicode code point");
            return true;
        }
        if (c == '\\') {
            if (!escaped) {
                scratch_.clear();
                escaped = true;
            }
            scratch_.append(p_ + start, i_ - start);
            ++i_;
            if (!parse_escape(scratch_)) return false;
            start = i_;
            continue;
        }
        ++i_;
        return syntax("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

bool TextReader::invalid_type_here(const Expected& expected) {
    Unexpected found;
    int c = peek();
    switch (c) {
        case 'n':
            ++i_;
            if (!parse_ident("ull")) return false;
            found.kind = Unexpected::Kind::null;
            break;
        case 't':
        case 'f':
            ++i_;
            if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
            found.kind = Unexpected::Kind::boolean;
            found.b = c == 't';
            break;
        case '"': {
            ++i_;
            std::string_view s;
            if (!parse_string(s)) return false;
            found.kind = Unexpected::Kind::string;
            found.s = s;
            break;
        }
        case '[': found.kind = Unexpected::Kind::sequence; break;
        case '{': found.kind = Unexpected::Kind::map; break;
        default: {
            if (c != '-' && !is_digit(c)) return peek_syntax("expected value");
            Number number;
            if (!parse_number(number)) return false;
            if (number.kind == Number::Kind::u64) found.kind = Unexpected::Kind::unsigned_int, found.u = number.u;
            else if (number.kind == Number::Kind::i64) found.kind = Unexpected::Kind::signed_int, found.i = number.i;
            else found.kind = Unexpected::Kind::floating, found.f = number.f;
        }
    }
    fail(invalid_type(found, expected.render()));
    return fix();
}

bool TextReader::enter_container() {
    if (--remaining_depth_ == 0) return peek_syntax("recursion limit exceeded");
    ++i_;
    first_.push_back(true);
    return true;
}

// ---- values ----------------------------------------------------------------

template <bool Build>
bool TextReader::parse_value(Json* out) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    switch (c) {
        case 'n':
            ++i_;
            if (!parse_ident("ull")) return false;
            if constexpr (Build) *out = Json();
            return true;
        case 't':
        case 'f':
            ++i_;
            if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
            if constexpr (Build) *out = Json(c == 't');
            return true;
        case '"': {
            ++i_;
            std::string_view s;
            if (!parse_string(s)) return false;
            if constexpr (Build) *out = Json(std::string(s));
            return true;
        }
        case '[': {
            if (!enter_container()) return false;
            Json::Array items;
            bool ok = true;
            for (;;) {
                bool more = false;
                if (!next_element(more)) {
                    ok = false;
                    break;
                }
                if (!more) break;
                Json* slot = nullptr;
                if constexpr (Build) slot = &items.emplace_back();
                if (!parse_value<Build>(slot)) {
                    ok = false;
                    break;
                }
            }
            if (!end_seq(ok)) return false;
            if constexpr (Build) *out = Json(std::move(items));
            return true;
        }
        case '{': {
            if (!enter_container()) return false;
            Json::Object members;
            bool ok = true;
            for (;;) {
                bool more = false;
                std::string_view key;
                if (!next_key(more, key)) {
                    ok = false;
                    break;
                }
                if (!more) break;
                std::string owned;
                if constexpr (Build) owned.assign(key);
                Json value;
                if (!enter_value() || !parse_value<Build>(&value)) {
                    ok = false;
                    break;
                }
                // A key given twice keeps its later value.
                if constexpr (Build) members.insert_or_assign(std::move(owned), std::move(value));
            }
            if (!end_map(ok)) return false;
            if constexpr (Build) *out = Json(std::move(members));
            return true;
        }
        default: {
            if (c != '-' && !is_digit(c)) return peek_syntax("expected value");
            Number number;
            if (!parse_number(number)) return false;
            if constexpr (Build) {
                if (number.kind == Number::Kind::u64) out->v_ = number.u;
                else if (number.kind == Number::Kind::i64) out->v_ = number.i;
                else out->v_ = number.f;
            }
            return true;
        }
    }
}

bool TextReader::read_json(Json& out) {
    if (!parse_value<true>(&out)) return fix();
    return true;
}

bool TextReader::skip_value() {
    if (!parse_value<false>(nullptr)) return fix();
    return true;
}

bool TextReader::read_raw(std::string_view& out) {
    skip_whitespace();
    const std::size_t start = i_;
    if (!skip_value()) return false;
    out = std::string_view(p_ + start, i_ - start);
    return true;
}

bool TextReader::finish() {
    if (skip_whitespace() >= 0) return peek_syntax("trailing characters");
    return true;
}

bool TextReader::read_bool(bool& out) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c == 't' || c == 'f') {
        ++i_;
        if (!parse_ident(c == 't' ? "rue" : "alse")) return false;
        out = c == 't';
        return true;
    }
    return invalid_type_here(Expected{"a boolean"});
}

bool TextReader::read_string_as(std::string& out, std::string_view expected) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '"') return invalid_type_here(Expected{expected});
    ++i_;
    std::string_view s;
    if (!parse_string(s)) return false;
    out.assign(s);
    return true;
}

bool TextReader::visit_number(const Number& number, std::uint64_t* u, std::int64_t* i, double* f, std::int64_t min,
                              std::uint64_t max, std::string_view expected) {
    Unexpected found;
    switch (number.kind) {
        case Number::Kind::u64:
            if (f) return *f = static_cast<double>(number.u), true;
            if (number.u <= max) {
                if (u) *u = number.u;
                else *i = static_cast<std::int64_t>(number.u);
                return true;
            }
            found.kind = Unexpected::Kind::unsigned_int, found.u = number.u;
            fail(invalid_value(found, expected));
            return fix();
        case Number::Kind::i64:
            if (f) return *f = static_cast<double>(number.i), true;
            if (i && number.i >= min) return *i = number.i, true;
            found.kind = Unexpected::Kind::signed_int, found.i = number.i;
            fail(invalid_value(found, expected));
            return fix();
        case Number::Kind::f64:
            if (f) return *f = number.f, true;
            found.kind = Unexpected::Kind::floating, found.f = number.f;
            fail(invalid_type(found, expected));
            return fix();
    }
    return false;
}

bool TextReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '-' && !is_digit(c)) return invalid_type_here(Expected{expected});
    Number number;
    if (!parse_number(number)) return fix();
    return visit_number(number, &out, nullptr, nullptr, 0, max, expected);
}

bool TextReader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '-' && !is_digit(c)) return invalid_type_here(Expected{expected});
    Number number;
    if (!parse_number(number)) return fix();
    return visit_number(number, nullptr, &out, nullptr, min, static_cast<std::uint64_t>(max), expected);
}

bool TextReader::read_float(double& out) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '-' && !is_digit(c)) return invalid_type_here(Expected{"f64"});
    Number number;
    if (!parse_number(number)) return fix();
    return visit_number(number, nullptr, nullptr, &out, 0, 0, "f64");
}

bool TextReader::read_option(bool& present) {
    if (skip_whitespace() == 'n') {
        ++i_;
        if (!parse_ident("ull")) return false;
        present = false;
        return true;
    }
    present = true;
    return true;
}

bool TextReader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    if (taken_value_) {
        Json value;
        if (!read_json(value)) return false;
        ValueReader tree(value);
        if (tree.read_variant(names, index)) return true;
        return fail_here(tree.error().message);
    }
    int c = skip_whitespace();
    if (c == '"') {
        ++i_;
        std::string_view s;
        if (!parse_string(s)) return false;
        if (find_variant(s, names, index)) return true;
        fail(unknown_variant_text(s, names));
        return fix();
    }
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '{') return peek_syntax("expected value");
    // The object form: one key naming the variant, its value null.
    if (--remaining_depth_ == 0) return peek_syntax("recursion limit exceeded");
    ++i_;
    c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '"') return invalid_type_here(Expected{"variant identifier"});
    ++i_;
    std::string_view s;
    if (!parse_string(s)) return false;
    if (!find_variant(s, names, index)) {
        fail(unknown_variant_text(s, names));
        return fix();
    }
    if (!enter_value()) return false;
    c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != 'n') return invalid_type_here(Expected{"unit"});
    ++i_;
    if (!parse_ident("ull")) return false;
    ++remaining_depth_;
    c = skip_whitespace();
    if (c == '}') {
        ++i_;
        return true;
    }
    if (c < 0) return consumed_error(kEofObject, ErrorCategory::eof);
    return syntax("expected value");
}

// ---- containers ------------------------------------------------------------

bool TextReader::begin_seq(const Expected& expected) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '[') return invalid_type_here(expected);
    return enter_container();
}

bool TextReader::begin_map(const Expected& expected) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '{') return invalid_type_here(expected);
    return enter_container();
}

bool TextReader::begin_record(const Expected& expected, bool& array) {
    int c = skip_whitespace();
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    if (c != '{' && c != '[') return invalid_type_here(expected);
    array = c == '[';
    return enter_container();
}

// The step before a container's next item: the container's end, the first
// item, or a comma and then an item, each failure with the text callers match.
bool TextReader::next_item(char close, std::string_view no_separator, std::string_view eof_container, bool& more) {
    int c = skip_whitespace();
    more = c != close;
    if (!more) return true;
    if (c < 0) return peek_error(eof_container, ErrorCategory::eof);
    if (first_.back()) {
        first_.back() = false;
        return true;
    }
    if (c != ',') return peek_syntax(no_separator);
    ++i_;
    c = skip_whitespace();
    if (c == close) return peek_syntax("trailing comma");
    if (c < 0) return peek_error(kEofValue, ErrorCategory::eof);
    return true;
}

bool TextReader::next_element(bool& more) { return next_item(']', "expected `,` or `]`", kEofList, more); }

bool TextReader::end_seq(bool ok) {
    leave_container();
    first_.pop_back();
    int c = skip_whitespace();
    if (!ok) {
        // The visitor's error stands; what the closing step consumes still
        // moves the position that error is given.
        if (c == ']') ++i_;
        else if (c == ',') ++i_, skip_whitespace();
        return fix();
    }
    if (c == ']') {
        ++i_;
        return true;
    }
    if (c == ',') {
        ++i_;
        if (skip_whitespace() == ']') return peek_syntax("trailing comma");
        return peek_syntax("trailing characters");
    }
    if (c < 0) return peek_error(kEofList, ErrorCategory::eof);
    return peek_syntax("trailing characters");
}

bool TextReader::next_key(bool& more, std::string_view& key) {
    if (!next_item('}', "expected `,` or `}`", kEofObject, more) || !more) return !failed_;
    if (peek() != '"') return peek_syntax("key must be a string");
    ++i_;
    return parse_string(key);
}

bool TextReader::enter_value() {
    int c = skip_whitespace();
    if (c == ':') {
        ++i_;
        return true;
    }
    if (c < 0) return peek_error(kEofObject, ErrorCategory::eof);
    return peek_syntax("expected `:`");
}

bool TextReader::end_map(bool ok) {
    leave_container();
    first_.pop_back();
    int c = skip_whitespace();
    if (!ok) {
        if (c == '}') ++i_;
        return fix();
    }
    if (c == '}') {
        ++i_;
        return true;
    }
    if (c == ',') return peek_syntax("trailing comma");
    if (c < 0) return peek_error(kEofObject, ErrorCategory::eof);
    return peek_syntax("trailing characters");
}

}  // namespace zembrook::codec
