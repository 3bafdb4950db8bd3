// Reading records and arguments out of a value tree: the rules of the text
// reader, with the two differences callers already match on for a tree (no
// positions; a record's array form that is too long is "fewer elements").

#include "codec/readers.hpp"

namespace zembrook::codec {

bool ValueReader::wrong_type(const Expected& expected) {
    return fail(invalid_type(Unexpected::of(*current_), expected.render()));
}

bool ValueReader::read_bool(bool& out) {
    if (auto b = current_->as_bool()) {
        out = *b;
        return true;
    }
    return wrong_type(Expected{"a boolean"});
}

bool ValueReader::read_string_as(std::string& out, std::string_view expected) {
    if (const auto* s = current_->as_string()) {
        out = *s;
        return true;
    }
    return wrong_type(Expected{expected});
}

bool ValueReader::read_raw(std::string_view& out) {
    raw_ = current_->dump();
    out = raw_;
    return true;
}

bool ValueReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    Unexpected found = Unexpected::of(*current_);
    switch (current_->kind()) {
        case Json::Kind::unsigned_int:
            if (found.u > max) return fail(invalid_value(found, expected));
            out = found.u;
            return true;
        case Json::Kind::signed_int: return fail(invalid_value(found, expected));
        default: return wrong_type(Expected{expected});
    }
}

bool ValueReader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    Unexpected found = Unexpected::of(*current_);
    switch (current_->kind()) {
        case Json::Kind::unsigned_int:
            if (found.u > static_cast<std::uint64_t>(max)) return fail(invalid_value(found, expected));
            out = static_cast<std::int64_t>(found.u);
            return true;
        case Json::Kind::signed_int:
            if (found.i < min) return fail(invalid_value(found, expected));
            out = found.i;
            return true;
        default: return wrong_type(Expected{expected});
    }
}

bool ValueReader::read_float(double& out) {
    if (auto f = current_->as_f64()) {
        out = *f;
        return true;
    }
    return wrong_type(Expected{"f64"});
}

bool ValueReader::read_json(Json& out) {
    out = *current_;
    return true;
}

bool ValueReader::read_option(bool& present) {
    present = !current_->is_null();
    return true;
}

bool ValueReader::read_variant(std::span<const std::string_view> names, std::size_t& index) {
    std::string_view name;
    const Json* value = nullptr;
    if (const auto* s = current_->as_string()) {
        name = *s;
    } else if (const auto* o = current_->as_object()) {
        if (o->size() != 1) return fail(invalid_value(Unexpected::of(*current_), "map with a single key"));
        name = o->begin()->first;
        value = &o->begin()->second;
    } else {
        return wrong_type(Expected{"string or map"});
    }
    bool found = false;
    for (std::size_t k = 0; k < names.size() && !found; ++k)
        if (names[k] == name) index = k, found = true;
    if (!found) {
        return fail(unknown_variant_text(name, names));
    }
    if (value && !value->is_null()) return fail(invalid_type(Unexpected::of(*value), "unit"));
    return true;
}

bool ValueReader::begin_seq(const Expected& expected) {
    const auto* a = current_->as_array();
    if (!a) return wrong_type(expected);
    frames_.push_back(Frame{a, nullptr, 0, {}});
    return true;
}

bool ValueReader::next_element(bool& more) {
    Frame& f = frames_.back();
    more = f.next < f.array->size();
    if (more) current_ = &(*f.array)[f.next++];
    return true;
}

bool ValueReader::end_seq(bool ok) {
    Frame f = frames_.back();
    frames_.pop_back();
    if (ok && f.next < f.array->size()) return fail(invalid_length(f.array->size(), "fewer elements in array"));
    return ok;
}

bool ValueReader::begin_map(const Expected& expected) {
    const auto* o = current_->as_object();
    if (!o) return wrong_type(expected);
    frames_.push_back(Frame{nullptr, o, 0, o->begin()});
    return true;
}

bool ValueReader::next_key(bool& more, std::string_view& key) {
    Frame& f = frames_.back();
    more = f.at != f.object->end();
    if (more) key = f.at->first;
    return true;
}

bool ValueReader::enter_value() {
    Frame& f = frames_.back();
    current_ = &f.at->second;
    ++f.at;
    return true;
}

bool ValueReader::end_map(bool ok) {
    frames_.pop_back();
    return ok;
}

bool ValueReader::begin_record(const Expected& expected, bool& array) {
    if (current_->is_array()) {
        array = true;
        return begin_seq(expected);
    }
    array = false;
    return begin_map(expected);
}

}  // namespace zembrook::codec
