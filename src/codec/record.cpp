// The shared halves of every record's reader and writers: one loop over the
// declared fields, so that declaring a record adds only its field table.

#include "codec/record.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "codec/error_text.hpp"
#include "codec/readers.hpp"

namespace zembrook::codec {

std::string ReadError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string Expected::render() const {
    switch (form) {
        case Form::plain: return std::string(text);
        case Form::record: return fmt::format("struct {}", text);
        case Form::record_elements:
            return fmt::format("struct {} with {} element{}", text, count, count == 1 ? "" : "s");
        case Form::tagged: return fmt::format("internally tagged enum {}", text);
    }
    return std::string(text);
}

bool Reader::record_error(ReadError error) {
    if (!failed_) {
        error_ = std::move(error);
        failed_ = true;
    }
    return false;
}

bool Reader::fail(std::string message) {
    return record_error(ReadError{std::move(message), ErrorCategory::data});
}

std::string one_of_text(std::span<const std::string_view> names) {
    switch (names.size()) {
        case 0: return {};
        case 1: return fmt::format("`{}`", names[0]);
        case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
        default: break;
    }
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

namespace {

constexpr std::size_t kMaxFields = 256;

std::string unknown_field_text(std::string_view key, const RecordInfo& info) {
    if (info.fields.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
    std::vector<std::string_view> names;
    names.reserve(info.fields.size());
    for (const auto& f : info.fields) names.push_back(f.key);
    return fmt::format("unknown field `{}`, expected {}", key, one_of_text(names));
}

}  // namespace

bool read_record(Reader& r, const RecordInfo& info, void* record) {
    const std::size_t n = info.fields.size();
    if (n > kMaxFields) std::abort();  // a declaration this large is a mistake
    bool array = false;
    if (!r.begin_record(Expected{info.name, Expected::Form::record}, array)) return false;
    bool ok = true;
    if (array) {
        // The positional form: every field in order; only defaulted fields
        // may be left off the end.
        for (std::size_t i = 0; i < n && ok; ++i) {
            bool more = false;
            if (!r.next_element(more)) {
                ok = false;
            } else if (!more) {
                if (has_default(info.fields[i].presence)) continue;
                r.fail(invalid_length(i, Expected{info.name, Expected::Form::record_elements, n}.render()));
                ok = false;
            } else if (!info.fields[i].read(r, record)) {
                ok = false;
            }
        }
        return r.end_seq(ok);
    }
    std::array<std::uint64_t, kMaxFields / 64> seen{};
    for (;;) {
        bool more = false;
        std::string_view key;
        if (!r.next_key(more, key)) {
            ok = false;
            break;
        }
        if (!more) break;
        std::size_t index = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (info.fields[i].key == key) {
                index = i;
                break;
            }
        }
        if (index == n) {
            if (info.deny_unknown) {
                r.fail(unknown_field_text(key, info));
                ok = false;
                break;
            }
            if (!r.enter_value() || !r.skip_value()) {
                ok = false;
                break;
            }
            continue;
        }
        std::uint64_t bit = 1ull << (index % 64);
        if (seen[index / 64] & bit) {
            r.fail(fmt::format("duplicate field `{}`", key));
            ok = false;
            break;
        }
        seen[index / 64] |= bit;
        if (!r.enter_value() || !info.fields[index].read(r, record)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        for (std::size_t i = 0; i < n; ++i) {
            if (info.fields[i].presence == Presence::required && !(seen[i / 64] & (1ull << (i % 64)))) {
                r.fail(fmt::format("missing field `{}`", info.fields[i].key));
                ok = false;
                break;
            }
        }
    }
    return r.end_map(ok);
}

void write_record(Writer& w, const RecordInfo& info, const void* record) {
    w.begin_object();
    for (const auto& f : info.fields) {
        if (may_omit(f.presence) && f.is_none(record)) continue;
        w.key(f.key);
        f.write(w, record);
    }
    w.end_object();
}

Json record_to_json(const RecordInfo& info, const void* record) {
    Json::Object out;
    for (const auto& f : info.fields) {
        if (may_omit(f.presence) && f.is_none(record)) continue;
        out.insert_or_assign(std::string(f.key), f.to_json(record));
    }
    return Json(std::move(out));
}

std::expected<void, ReadError> read_text(std::string_view text, ReadFn read, void* out, int max_levels) {
    TextReader r(text, max_levels);
    if (!read(r, out) || !r.finish()) return std::unexpected(r.error());
    return {};
}

std::expected<void, ReadError> read_tree(const Json& value, ReadFn read, void* out) {
    ValueReader r(value);
    if (!read(r, out)) return std::unexpected(r.error());
    return {};
}

// ---- writer ----------------------------------------------------------------

void Writer::null() { out_ += "null"; }

void Writer::boolean(bool value) { out_ += value ? "true" : "false"; }

void Writer::unsigned_int(std::uint64_t value) { fmt::format_to(std::back_inserter(out_), "{}", value); }

void Writer::signed_int(std::int64_t value) { fmt::format_to(std::back_inserter(out_), "{}", value); }

void Writer::floating(double value) {
    // JSON has no infinities or NaN; they are written as null, as stored
    // files and peers already have them.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    append_float(out_, value);
}

void Writer::string(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out_.append(value, start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                out_ += "\\u00";
                out_ += kHex[c >> 4];
                out_ += kHex[c & 0xf];
        }
    }
    out_.append(value, start, value.size() - start);
    out_ += '"';
}

void Writer::json(const Json& value) {
    switch (value.kind()) {
        case Json::Kind::null: null(); return;
        case Json::Kind::boolean: boolean(*value.as_bool()); return;
        case Json::Kind::unsigned_int: unsigned_int(*value.as_u64()); return;
        case Json::Kind::signed_int: signed_int(*value.as_i64()); return;
        case Json::Kind::floating: floating(*value.as_f64()); return;
        case Json::Kind::string: string(*value.as_string()); return;
        case Json::Kind::array:
            begin_array();
            for (const auto& item : *value.as_array()) {
                element();
                json(item);
            }
            end_array();
            return;
        case Json::Kind::object:
            begin_object();
            for (const auto& [k, v] : *value.as_object()) {
                key(k);
                json(v);
            }
            end_object();
            return;
    }
}

void Writer::separate() {
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    if (pretty_) {
        out_ += '\n';
        out_.append(2 * has_items_.size(), ' ');
    }
}

void Writer::close(char bracket) {
    bool had_items = has_items_.back();
    has_items_.pop_back();
    if (pretty_ && had_items) {
        out_ += '\n';
        out_.append(2 * has_items_.size(), ' ');
    }
    out_ += bracket;
}

void Writer::begin_object() {
    out_ += '{';
    has_items_.push_back(false);
}

void Writer::key(std::string_view key) {
    separate();
    string(key);
    out_ += pretty_ ? ": " : ":";
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
    out_ += '[';
    has_items_.push_back(false);
}

void Writer::element() { separate(); }

void Writer::end_array() { close(']'); }

}  // namespace zembrook::codec
