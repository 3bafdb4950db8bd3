#include "codec/json.hpp"

#include <cstdio>
#include <cstdlib>

#include "codec/readers.hpp"
#include "codec/record.hpp"

namespace zembrook::codec {

std::optional<bool> Json::as_bool() const {
    if (const auto* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::uint64_t> Json::as_u64() const {
    if (const auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
    return std::nullopt;
}

std::optional<std::int64_t> Json::as_i64() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (const auto* u = std::get_if<std::uint64_t>(&v_); u && *u <= INT64_MAX) return static_cast<std::int64_t>(*u);
    return std::nullopt;
}

std::optional<double> Json::as_f64() const {
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
    return std::nullopt;
}

const Json* Json::find(std::string_view key) const {
    const auto* o = as_object();
    if (!o) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &it->second;
}

Json& Json::operator[](std::string_view key) {
    if (is_null()) *this = Json(Object{});
    auto* o = as_object();
    if (!o) {
        // Indexing a scalar by key is a programming error, not bad input.
        std::fputs("Json::operator[] on a value that is not an object\n", stderr);
        std::abort();
    }
    auto it = o->find(key);
    if (it == o->end()) it = o->emplace(std::string(key), Json()).first;
    return it->second;
}

std::string Json::dump() const {
    Writer w(false);
    w.json(*this);
    return w.take();
}

std::string Json::dump_pretty() const {
    Writer w(true);
    w.json(*this);
    return w.take();
}

Result<Json> Json::parse(std::string_view text) { return read<Json>(text); }

}  // namespace zembrook::codec
