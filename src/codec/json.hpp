#pragma once
// A JSON value tree: what free-form fields, command payloads and records built
// "as a value" are held in. Objects keep their keys in ascending byte order
// (so a printed value lists them that way) and a key given twice keeps its
// later value. Numbers keep the kind they were read as: a non-negative
// integer, a negative integer, or a 64-bit float.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace zembrook::codec {

// A value kept on the heap, copied deeply: it keeps a `Json` at 16 bytes,
// so a long array of numbers costs about what nlohmann's does rather than
// three and a half times as much.
template <class T>
class JsonBox {
public:
    JsonBox(T value) : p_(new T(std::move(value))) {}
    JsonBox(const JsonBox& other) : p_(new T(*other.p_)) {}
    JsonBox(JsonBox&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    JsonBox& operator=(const JsonBox& other) {
        if (this != &other) reset(new T(*other.p_));
        return *this;
    }
    JsonBox& operator=(JsonBox&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    ~JsonBox() { delete p_; }
    T& get() { return *p_; }
    const T& get() const { return *p_; }
    friend bool operator==(const JsonBox& a, const JsonBox& b) { return *a.p_ == *b.p_; }

private:
    void reset(T* p) {
        delete p_;
        p_ = p;
    }
    T* p_;
};

class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::map<std::string, Json, std::less<>>;

    enum class Kind : std::uint8_t { null, boolean, unsigned_int, signed_int, floating, string, array, object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : v_(b) {}
    // Integers have one canonical form: every non-negative value is held
    // as unsigned, so equal numbers compare equal whatever type built them.
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Json(I i) {
        if constexpr (std::is_signed_v<I>) {
            if (i < 0) v_ = static_cast<std::int64_t>(i);
            else v_ = static_cast<std::uint64_t>(i);
        } else {
            v_ = static_cast<std::uint64_t>(i);
        }
    }
    Json(double d) : v_(d) {}
    Json(std::string s) : v_(JsonBox<std::string>(std::move(s))) {}
    Json(std::string_view s) : v_(JsonBox<std::string>(std::string(s))) {}
    Json(const char* s) : v_(JsonBox<std::string>(std::string(s))) {}
    Json(Array a) : v_(JsonBox<Array>(std::move(a))) {}
    Json(Object o) : v_(JsonBox<Object>(std::move(o))) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_null() const { return kind() == Kind::null; }
    bool is_bool() const { return kind() == Kind::boolean; }
    bool is_number() const { return kind() >= Kind::unsigned_int && kind() <= Kind::floating; }
    // An integer written without fraction or exponent that fits 64 bits unsigned.
    bool is_u64() const { return kind() == Kind::unsigned_int; }
    bool is_i64() const { return kind() == Kind::signed_int || (is_u64() && std::get<std::uint64_t>(v_) <= INT64_MAX); }
    bool is_f64() const { return kind() == Kind::floating; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }

    std::optional<bool> as_bool() const;
    std::optional<std::uint64_t> as_u64() const;
    std::optional<std::int64_t> as_i64() const;
    // Any number, as a float; an integer beyond 2^53 is rounded.
    std::optional<double> as_f64() const;
    const std::string* as_string() const { return unboxed<std::string>(); }
    const Array* as_array() const { return unboxed<Array>(); }
    Array* as_array() { return unboxed<Array>(); }
    const Object* as_object() const { return unboxed<Object>(); }
    Object* as_object() { return unboxed<Object>(); }

    // The member under `key` of an object; null for anything else.
    const Json* find(std::string_view key) const;
    // Sets a member, turning a null value into an empty object first.
    Json& operator[](std::string_view key);

    // Compact text, no whitespace.
    std::string dump() const;
    // Indented by two spaces a level, ": " after keys, no final line feed.
    std::string dump_pretty() const;

    // Reads one JSON value followed only by whitespace; nesting limited to
    // 128 levels. Errors carry the reader's text with its position.
    static Result<Json> parse(std::string_view text);

    friend bool operator==(const Json&, const Json&) = default;

private:
    friend class TextReader;
    friend class ValueReader;
    template <class T>
    const T* unboxed() const {
        const auto* box = std::get_if<JsonBox<T>>(&v_);
        return box ? &box->get() : nullptr;
    }
    template <class T>
    T* unboxed() {
        auto* box = std::get_if<JsonBox<T>>(&v_);
        return box ? &box->get() : nullptr;
    }

    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, JsonBox<std::string>, JsonBox<Array>,
                 JsonBox<Object>>
        v_;
};

}  // namespace zembrook::codec
