#pragma once
// The two reading sources of the codec kit. Internal: feature code reads
// through read<T>, read_value<T> and Json::parse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/error_text.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

// Reads JSON text with fixed error texts and positions ("missing field `k` at
// line 1 column 9"), because the web interface, the coordinator and checks on
// stored files match on them: a pull parser driven by the codecs, so a record
// is filled while the text is read and a key given twice is seen (a tree
// would keep only one).
class TextReader final : public Reader {
public:
    static constexpr int kMaxNestingLevels = 128;

    // `max_levels`: the deepest nesting read; one level more is refused.
    // Records whose peers agreed on a shallower limit pass theirs.
    explicit TextReader(std::string_view text, int max_levels = kMaxNestingLevels)
        : p_(text.data()), n_(text.size()), remaining_depth_(max_levels + 1) {}

    // After the value: only whitespace may follow.
    bool finish();
    // Reads a value that was taken whole first (the fields of a tagged
    // enumeration's variant): an enumeration then fails with the texts of a
    // value tree ("expected string or map"), as its peers report it.
    void read_as_taken_value() { taken_value_ = true; }

    bool read_bool(bool& out) override;
    bool read_string_as(std::string& out, std::string_view expected) override;
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) override;
    bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) override;
    bool read_float(double& out) override;
    bool read_json(Json& out) override;
    bool read_option(bool& present) override;
    bool skip_value() override;
    bool read_raw(std::string_view& out) override;
    bool read_variant(std::span<const std::string_view> names, std::size_t& index) override;
    bool begin_seq(const Expected& expected) override;
    bool next_element(bool& more) override;
    bool end_seq(bool ok) override;
    bool begin_map(const Expected& expected) override;
    bool next_key(bool& more, std::string_view& key) override;
    bool enter_value() override;
    bool end_map(bool ok) override;
    bool begin_record(const Expected& expected, bool& array) override;

private:
    void position_error() override { fix(); }

    struct Number {
        enum class Kind : std::uint8_t { u64, i64, f64 } kind = Kind::u64;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };

    int peek() const { return i_ < n_ ? static_cast<unsigned char>(p_[i_]) : -1; }
    int skip_whitespace();
    // The two positions an error text can name, both matched on by callers:
    // `consumed_error` after what was consumed, `peek_error` including the
    // character looked at.
    bool consumed_error(std::string_view message, ErrorCategory category);
    bool peek_error(std::string_view message, ErrorCategory category);
    bool syntax(std::string_view message) { return consumed_error(message, ErrorCategory::syntax); }
    bool peek_syntax(std::string_view message) { return peek_error(message, ErrorCategory::syntax); }
    // Gives a not yet positioned error the current position (at the end of
    // each typed read, so a data error names where its value ended).
    bool fix();
    void position_at(std::size_t index, ReadError& e) const;

    bool parse_ident(std::string_view rest);
    bool parse_number(Number& out);  // at '-' or a digit
    bool parse_string(std::string_view& out);  // after the opening quote
    bool parse_escape(std::string& out);
    bool parse_hex4(std::uint16_t& out);
    bool invalid_type_here(const Expected& expected);  // "invalid type", at the character looked at
    bool enter_container();                            // depth check, then consume the bracket
    bool next_item(char close, std::string_view no_separator, std::string_view eof_container, bool& more);
    void leave_container() { ++remaining_depth_; }
    template <bool Build>
    bool parse_value(Json* out);
    bool visit_number(const Number& number, std::uint64_t* u, std::int64_t* i, double* f, std::int64_t min,
                      std::uint64_t max, std::string_view expected);

    const char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    // Up to 128 levels of arrays and objects are read (the record counting
    // as the first); the 129th is refused. One more than the levels, because
    // the check is that a container does not bring it to zero.
    int remaining_depth_;
    bool taken_value_ = false;
    std::vector<bool> first_;  // per open container: nothing read from it yet
    std::string scratch_;      // a string that held escapes, decoded
};

// Reads a value tree by the same rules and texts, but with the texts callers
// match on for a tree: no positions, a too long array form is "fewer elements
// in array".
class ValueReader final : public Reader {
public:
    explicit ValueReader(const Json& value) : current_(&value) {}

    bool read_bool(bool& out) override;
    bool read_string_as(std::string& out, std::string_view expected) override;
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) override;
    bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) override;
    bool read_float(double& out) override;
    bool read_json(Json& out) override;
    bool read_option(bool& present) override;
    bool skip_value() override { return true; }
    bool read_raw(std::string_view& out) override;
    bool read_variant(std::span<const std::string_view> names, std::size_t& index) override;
    bool begin_seq(const Expected& expected) override;
    bool next_element(bool& more) override;
    bool end_seq(bool ok) override;
    bool begin_map(const Expected& expected) override;
    bool next_key(bool& more, std::string_view& key) override;
    bool enter_value() override;
    bool end_map(bool ok) override;
    bool begin_record(const Expected& expected, bool& array) override;

private:
    struct Frame {
        const Json::Array* array = nullptr;
        const Json::Object* object = nullptr;
        std::size_t next = 0;
        Json::Object::const_iterator at;
    };
    bool wrong_type(const Expected& expected);
    const Json* current_;
    std::vector<Frame> frames_;
    std::string raw_;  // the last read_raw's text
};

}  // namespace zembrook::codec
