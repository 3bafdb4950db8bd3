#pragma once
// The record codec kit: every JSON record of the program is declared once,
// and its strict reader and its two writers come from that declaration.
//
// How to declare a record
// -----------------------
//     struct DockAskVideoRun {
//         std::string project_folder;
//         std::string kind;
//     };
//     ZEMBROOK_RECORD(DockAskVideoRun,
//         required<&R::project_folder>("projectFolder"),
//         required<&R::kind>("kind"));
//
// The macro goes in the record's own namespace, after the struct (it defines
// `describe`, which the kit finds by argument-dependent lookup); `R` names the
// record inside it, and the record's name text ("struct DockAskVideoRun") is
// the type's name. Fields are listed in declaration order, which is the
// order of the array form and of the declaration-order writer. A field is:
//   required<&R::m>("key")       must be present; null only when the type takes it
//   optional_null<&R::m>("key")  a std::optional: absent or null gives none;
//                                written always, none as null
//   optional_omit<&R::m>("key")  the same, but left out of the output when none
//   defaulted<&R::m>("key")      absent keeps the member's initial value (so
//                                `bool show = false;` in the struct is the default);
//                                null is refused unless the type takes it
//   omit_empty<&R::m>("key")     a list or text: defaulted, and left out of the
//                                output when empty; a std::optional: defaulted
//                                (may be left off the array form too), and left
//                                out when none
// A second template argument replaces the field's codec, for example
// required<&R::index, AsUsize>("index") to name the type "usize" in errors.
// Undeclared keys are skipped with their values; ZEMBROOK_STRICT_RECORD
// refuses them ("unknown field"). Use record<T>("Name", ...) by hand when the
// name text differs from the C++ name.
//
// A record that several files read or write (command arguments and answers,
// stored records) has its codec compiled once, in its own source file: after
// the declaration in the header,
//     ZEMBROOK_RECORD_IN_SOURCE(DockAskVideoRun);
// and in the record's .cpp, in the same namespace,
//     ZEMBROOK_RECORD_CODEC(DockAskVideoRun);
// Without them every file that uses the record compiles its fields' readers
// and writers again.
//
// Enumerations without fields travel as plain texts:
//     enum class DockTurnKind { ask, build };
//     ZEMBROOK_ENUM(DockTurnKind, {DockTurnKind::ask, "ask"}, {DockTurnKind::build, "build"});
//
// Field types: bool, std::string, the integer types (exact range checks, no
// fraction or exponent), double (any number), Json (any value, kept whole),
// std::optional, std::vector, std::map with text keys, declared records and
// enumerations, and any type with a Codec specialisation of its own.
//
// Reading and writing:
//     read<T>(text)        strict reader of a whole text; errors end with
//                          " at line L column C"
//     read_value<T>(json)  the same rules over a value tree (command arguments);
//                          errors carry no position
//     write(record)        compact JSON, keys in declaration order
//     write_pretty(record) the same, indented by two spaces
//     to_json(record)      a value tree, whose objects keep keys in byte order
//                          (so json.dump() prints the byte-sorted form)
//     ts_type<T>(writer)   the TypeScript form of what travels (see TsWriter):
//                          the page's generated definitions come from it. A
//                          Codec of its own gives its form by a static
//                          ts_type(TsWriter&), or the type cannot be a field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::codec {

// The classes of reading errors; the coordinator reader reports them.
enum class ErrorCategory : std::uint8_t { io, syntax, data, eof };

struct ReadError {
    std::string message;
    ErrorCategory category = ErrorCategory::data;
    std::size_t line = 0;  // 0: no position (read from a value tree)
    std::size_t column = 0;
    // The message, followed by " at line L column C" when it has a position.
    std::string text() const;
};

// What the reader expected, rendered only when an error needs it.
struct Expected {
    enum class Form : std::uint8_t { plain, record, record_elements, tagged };
    std::string_view text;  // "a string", "u32", or a record's name
    Form form = Form::plain;
    std::size_t count = 0;  // fields of the record, for the array form
    std::string render() const;
};

// One reading source: a JSON text (with positions) or a value tree. Codecs
// call these; each returns false once the reader has failed, and the first
// failure is kept in error().
class Reader {
public:
    virtual ~Reader() = default;

    virtual bool read_bool(bool& out) = 0;
    bool read_string(std::string& out) { return read_string_as(out, "a string"); }
    // A JSON text; anything else is refused as an invalid type against
    // `expected` (a tagged enumeration's tag is a "variant identifier").
    virtual bool read_string_as(std::string& out, std::string_view expected) = 0;
    virtual bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) = 0;
    virtual bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) = 0;
    virtual bool read_float(double& out) = 0;
    virtual bool read_json(Json& out) = 0;
    // A null is consumed and gives `present` false; any other value is left.
    virtual bool read_option(bool& present) = 0;
    virtual bool skip_value() = 0;
    // The next value's JSON text, checked as skip_value checks it; valid
    // until the next call on the reader.
    virtual bool read_raw(std::string_view& out) = 0;
    // An enumeration without fields: a text (or an object of one key whose
    // value is null) naming one of `names`.
    virtual bool read_variant(std::span<const std::string_view> names, std::size_t& index) = 0;

    virtual bool begin_seq(const Expected& expected) = 0;
    virtual bool next_element(bool& more) = 0;
    // `ok` false: a visitor failed inside; the reader only finishes its bookkeeping.
    virtual bool end_seq(bool ok) = 0;
    virtual bool begin_map(const Expected& expected) = 0;
    // The key stays valid until the next call on the reader.
    virtual bool next_key(bool& more, std::string_view& key) = 0;
    virtual bool enter_value() = 0;
    virtual bool end_map(bool ok) = 0;
    // An object or an array (the record's positional form).
    virtual bool begin_record(const Expected& expected, bool& array) = 0;

    bool failed() const { return failed_; }
    const ReadError& error() const { return error_; }
    // Records an error that has no position yet (the source fixes it when its
    // current value ends); returns false.
    bool fail(std::string message);
    // For a codec of its own that refuses the value it has just read: the
    // error stands where that value ended, as the reader's own errors do.
    bool fail_here(std::string message) {
        fail(std::move(message));
        position_error();
        return false;
    }

protected:
    virtual void position_error() {}
    bool record_error(ReadError error);
    ReadError error_;
    bool failed_ = false;
};

// The wording of unknown keys and variants in error texts, which callers
// match on: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of_text(std::span<const std::string_view> names);

// Writes JSON text, compact or indented by two spaces a level.
class Writer {
public:
    explicit Writer(bool pretty = false) : pretty_(pretty) {}

    void null();
    void boolean(bool value);
    void unsigned_int(std::uint64_t value);
    void signed_int(std::int64_t value);
    void floating(double value);  // shortest form that reads back; non-finite as null
    void string(std::string_view value);
    void json(const Json& value);

    void begin_object();
    void key(std::string_view key);
    void end_object();
    void begin_array();
    void element();  // before each element
    void end_array();

    std::string take() { return std::move(out_); }

    // A value that JSON cannot carry (a path that is not UTF-8): the first
    // such failure is kept and try_write reports it; the text is then unused.
    void fail(std::string message) {
        if (!error_) error_ = std::move(message);
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    void separate();
    void close(char bracket);
    std::string out_;
    std::vector<bool> has_items_;
    bool pretty_;
    std::optional<std::string> error_;
};

template <class T, class Enable = void>
struct Codec;  // no codec: the type cannot be a field

// ---- value types -----------------------------------------------------------

template <>
struct Codec<bool> {
    static bool read(Reader& r, bool& v) { return r.read_bool(v); }
    static void write(Writer& w, bool v) { w.boolean(v); }
    static Json to_json(bool v) { return Json(v); }
};

template <>
struct Codec<std::string> {
    static bool read(Reader& r, std::string& v) { return r.read_string(v); }
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static Json to_json(const std::string& v) { return Json(v); }
};

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

template <class I, std::string_view (*Name)() = integer_name<I>>
struct IntegerCodec {
    static bool read(Reader& r, I& v) {
        if constexpr (std::is_signed_v<I>) {
            std::int64_t x = 0;
            if (!r.read_signed(x, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), Name())) return false;
            v = static_cast<I>(x);
        } else {
            std::uint64_t x = 0;
            if (!r.read_unsigned(x, std::numeric_limits<I>::max(), Name())) return false;
            v = static_cast<I>(x);
        }
        return true;
    }
    static void write(Writer& w, I v) {
        if constexpr (std::is_signed_v<I>) w.signed_int(v);
        else w.unsigned_int(v);
    }
    static Json to_json(I v) { return Json(v); }
};

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>>
    : IntegerCodec<I> {};

// An unsigned 64-bit count: the same number as u64, named "usize" in errors.
// AsUsize is the field codec; Usize the type of a command argument.
constexpr std::string_view usize_name() { return "usize"; }
using AsUsize = IntegerCodec<std::uint64_t, usize_name>;

struct Usize {
    std::uint64_t value = 0;
    operator std::uint64_t() const { return value; }
};

template <>
struct Codec<Usize> {
    static bool read(Reader& r, Usize& v) { return AsUsize::read(r, v.value); }
    static void write(Writer& w, Usize v) { w.unsigned_int(v.value); }
    static Json to_json(Usize v) { return Json(v.value); }
};

template <>
struct Codec<double> {
    static bool read(Reader& r, double& v) { return r.read_float(v); }
    static void write(Writer& w, double v) { w.floating(v); }
    static Json to_json(double v) { return Json(v); }
};

template <>
struct Codec<Json> {
    static bool read(Reader& r, Json& v) { return r.read_json(v); }
    static void write(Writer& w, const Json& v) { w.json(v); }
    static Json to_json(const Json& v) { return v; }
};

// An optional value through a given codec of its inner type.
template <class InnerCodec, class T>
struct OptionalCodec {
    static bool read(Reader& r, std::optional<T>& v) {
        bool present = false;
        if (!r.read_option(present)) return false;
        if (!present) {
            v.reset();
            return true;
        }
        if (!v) v.emplace();
        return InnerCodec::read(r, *v);
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) InnerCodec::write(w, *v);
        else w.null();
    }
    static Json to_json(const std::optional<T>& v) { return v ? InnerCodec::to_json(*v) : Json(); }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<Codec<T>, T> {};

template <class T>
struct Codec<std::vector<T>> {
    static bool read(Reader& r, std::vector<T>& v) {
        if (!r.begin_seq(Expected{"a sequence"})) return false;
        v.clear();
        bool ok = true;
        for (;;) {
            bool more = false;
            if (!r.next_element(more)) {
                ok = false;
                break;
            }
            if (!more) break;
            v.emplace_back();
            if (!Codec<T>::read(r, v.back())) {
                ok = false;
                break;
            }
        }
        return r.end_seq(ok);
    }
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& item : v) {
            w.element();
            Codec<T>::write(w, item);
        }
        w.end_array();
    }
    static Json to_json(const std::vector<T>& v) {
        Json::Array out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(Codec<T>::to_json(item));
        return Json(std::move(out));
    }
};

// A map with text keys; a key given twice keeps its later value.
template <class V, class Compare>
struct Codec<std::map<std::string, V, Compare>> {
    using Map = std::map<std::string, V, Compare>;
    static bool read(Reader& r, Map& m) {
        if (!r.begin_map(Expected{"a map"})) return false;
        m.clear();
        bool ok = true;
        for (;;) {
            bool more = false;
            std::string_view key;
            if (!r.next_key(more, key)) {
                ok = false;
                break;
            }
            if (!more) break;
            std::string owned(key);
            V value{};
            if (!r.enter_value() || !Codec<V>::read(r, value)) {
                ok = false;
                break;
            }
            m.insert_or_assign(std::move(owned), std::move(value));
        }
        return r.end_map(ok);
    }
    static void write(Writer& w, const Map& m) {
        w.begin_object();
        for (const auto& [k, v] : m) {
            w.key(k);
            Codec<V>::write(w, v);
        }
        w.end_object();
    }
    static Json to_json(const Map& m) {
        Json::Object out;
        for (const auto& [k, v] : m) out.insert_or_assign(k, Codec<V>::to_json(v));
        return Json(std::move(out));
    }
};

// ---- the TypeScript form ----------------------------------------------------

// Writes the TypeScript text of a type. Records and enumerations are written
// by name; the first time a name is met its declaration is written (by its
// own writer) into the shared TsDeclarations, so one pass over the command
// table gathers every declaration the page needs.
class TsWriter;

struct TsDeclarations {
    // name -> "export interface Name {...}" or "export type Name = ...;"
    std::map<std::string, std::string, std::less<>> texts;
    // name -> the function that wrote it (two types may share a name only
    // when they write the same declaration)
    std::map<std::string, void (*)(TsWriter&), std::less<>> writers;
    std::vector<std::string> errors;
};

class TsWriter {
public:
    explicit TsWriter(TsDeclarations& declarations) : declarations_(&declarations) {}

    void text(std::string_view text) { out_ += text; }
    // A named type: its name here, its declaration (by `declare`) once in the
    // declarations. `declare` null: a name the generated file declares itself
    // (JsonValue).
    void named(std::string_view name, void (*declare)(TsWriter&));
    // A text as a TypeScript string literal.
    void literal(std::string_view text);
    // An object key: bare when it is an identifier, else quoted.
    void key(std::string_view key);
    // Where the next text starts; array_of(mark) makes the text written
    // since then an array's element ("T[]", a union in parentheses).
    std::size_t mark() const { return out_.size(); }
    void array_of(std::size_t item);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }
    // The named types this writer's own text uses (not those nested in their
    // declarations).
    const std::set<std::string, std::less<>>& names_used() const { return names_used_; }
    TsDeclarations& declarations() { return *declarations_; }

private:
    TsDeclarations* declarations_;
    std::string out_;
    std::set<std::string, std::less<>> names_used_;
};

bool is_ts_identifier(std::string_view name);

// The TypeScript form of a value of T, and of a field read through codec C.
template <class T>
void ts_type(TsWriter& w);
template <class C, class M>
void ts_field_type(TsWriter& w);

// ---- records ---------------------------------------------------------------

enum class Presence : std::uint8_t { required, optional_null, optional_omit, defaulted, omit_empty };

// Whether the field may be left out of what is read.
constexpr bool has_default(Presence p) { return p == Presence::defaulted || p == Presence::omit_empty; }
// Whether the writers may leave the field out.
constexpr bool may_omit(Presence p) { return p == Presence::optional_omit || p == Presence::omit_empty; }

// One field, type-erased so that the reading and writing loops are shared by
// every record.
struct FieldInfo {
    std::string_view key;
    Presence presence;
    bool (*read)(Reader&, void* record);
    void (*write)(Writer&, const void* record);
    Json (*to_json)(const void* record);
    bool (*is_none)(const void* record);  // none (optional fields) or empty (omit_empty)
    void (*ts_type)(TsWriter&);            // the member's TypeScript form
};

struct RecordInfo {
    std::string_view name;
    bool deny_unknown;
    std::span<const FieldInfo> fields;
};

bool read_record(Reader& r, const RecordInfo& info, void* record);
void write_record(Writer& w, const RecordInfo& info, const void* record);
Json record_to_json(const RecordInfo& info, const void* record);

template <class T, std::size_t N>
struct RecordDesc {
    std::string_view name;
    bool deny_unknown;
    std::array<FieldInfo, N> fields;
};

template <class M>
struct MemberTraits;
template <class O, class M>
struct MemberTraits<M O::*> {
    using Owner = O;
    using Type = M;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <auto Member, Presence P, class C>
struct FieldSpec {
    using M = typename MemberTraits<decltype(Member)>::Type;
    using Use = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
    static_assert(P == Presence::required || has_default(P) || IsOptional<M>::value,
                  "optional fields hold a std::optional");
    static_assert(P != Presence::required || !IsOptional<M>::value,
                  "an optional member is declared optional_null or optional_omit");

    std::string_view key;

    template <class T>
    static bool read_thunk(Reader& r, void* p) {
        return Use::read(r, static_cast<T*>(p)->*Member);
    }
    template <class T>
    static void write_thunk(Writer& w, const void* p) {
        Use::write(w, static_cast<const T*>(p)->*Member);
    }
    template <class T>
    static Json json_thunk(const void* p) {
        return Use::to_json(static_cast<const T*>(p)->*Member);
    }
    template <class T>
    static bool none_thunk(const void* p) {
        if constexpr (P == Presence::omit_empty && IsOptional<M>::value)
            return !(static_cast<const T*>(p)->*Member).has_value();
        else if constexpr (P == Presence::omit_empty) return (static_cast<const T*>(p)->*Member).empty();
        else if constexpr (IsOptional<M>::value) return !(static_cast<const T*>(p)->*Member).has_value();
        else return false;
    }
    template <class T>
    constexpr FieldInfo info() const {
        static_assert(std::is_base_of_v<typename MemberTraits<decltype(Member)>::Owner, T>,
                      "a field of another record");
        return FieldInfo{key, P, &read_thunk<T>, &write_thunk<T>, &json_thunk<T>, &none_thunk<T>, &ts_field_type<Use, M>};
    }
};

// The field kinds of a declaration (see the top of this file).
namespace declare {
template <auto Member, class C = void>
constexpr FieldSpec<Member, Presence::required, C> required(std::string_view key) {
    return {key};
}
template <auto Member, class C = void>
constexpr FieldSpec<Member, Presence::optional_null, C> optional_null(std::string_view key) {
    return {key};
}
template <auto Member, class C = void>
constexpr FieldSpec<Member, Presence::optional_omit, C> optional_omit(std::string_view key) {
    return {key};
}
template <auto Member, class C = void>
constexpr FieldSpec<Member, Presence::defaulted, C> defaulted(std::string_view key) {
    return {key};
}
template <auto Member, class C = void>
constexpr FieldSpec<Member, Presence::omit_empty, C> omit_empty(std::string_view key) {
    return {key};
}
}  // namespace declare
using namespace declare;

template <class T, class... S>
constexpr RecordDesc<T, sizeof...(S)> record(std::string_view name, S... fields) {
    return {name, false, {fields.template info<T>()...}};
}
template <class T, class... S>
constexpr RecordDesc<T, sizeof...(S)> strict_record(std::string_view name, S... fields) {
    return {name, true, {fields.template info<T>()...}};
}

// ---- enumerations ----------------------------------------------------------

template <class E, std::size_t N>
struct EnumDesc {
    std::string_view name;
    std::array<E, N> values;
    std::array<std::string_view, N> names;

    std::string_view name_of(E value) const {
        for (std::size_t i = 0; i < N; ++i)
            if (values[i] == value) return names[i];
        return {};  // a value outside the declaration: written as ""
    }
};

template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name, const std::pair<E, std::string_view> (&variants)[N]) {
    EnumDesc<E, N> d{};
    d.name = name;
    for (std::size_t i = 0; i < N; ++i) {
        d.values[i] = variants[i].first;
        d.names[i] = variants[i].second;
    }
    return d;
}

// ---- codecs of declared types ----------------------------------------------

template <class T>
using DescriptionOf = decltype(describe(static_cast<const T*>(nullptr)));

template <class T>
inline constexpr DescriptionOf<T> kDescription = describe(static_cast<const T*>(nullptr));

template <class D>
struct IsRecordDesc : std::false_type {};
template <class T, std::size_t N>
struct IsRecordDesc<RecordDesc<T, N>> : std::true_type {};
template <class D>
struct IsEnumDesc : std::false_type {};
template <class E, std::size_t N>
struct IsEnumDesc<EnumDesc<E, N>> : std::true_type {};

template <class T>
concept DeclaredRecord = requires { typename DescriptionOf<T>; } && IsRecordDesc<DescriptionOf<T>>::value;
template <class T>
concept DeclaredEnum = requires { typename DescriptionOf<T>; } && IsEnumDesc<DescriptionOf<T>>::value;

// A declared type's name text, as a constant: naming a record this way does
// not compile its fields' readers and writers into the naming file.
template <class T>
inline constexpr std::string_view kNameOf = kDescription<T>.name;

template <class T>
    requires DeclaredRecord<T>
struct Codec<T> {
    // A record whose type has no declaration of its own would otherwise
    // borrow its base's through the pointer conversion.
    static_assert(std::is_same_v<DescriptionOf<T>, RecordDesc<T, kDescription<T>.fields.size()>>,
                  "the declaration belongs to another type");
    // A record declared ZEMBROOK_RECORD_IN_SOURCE has its fields' readers and
    // writers compiled once, in its own source file; any other is compiled
    // wherever it is used.
    static RecordInfo info() {
        // By the exact type: a derived record never takes its base's codec.
        if constexpr (requires { record_info(std::type_identity<T>{}); })
            return record_info(std::type_identity<T>{});
        else return local_info();
    }
    static RecordInfo local_info() {
        return {kDescription<T>.name, kDescription<T>.deny_unknown, kDescription<T>.fields};
    }
    static bool read(Reader& r, T& v) { return read_record(r, info(), &v); }
    static void write(Writer& w, const T& v) { write_record(w, info(), &v); }
    static Json to_json(const T& v) { return record_to_json(info(), &v); }
};

template <class E>
    requires DeclaredEnum<E>
struct Codec<E> {
    static bool read(Reader& r, E& v) {
        std::size_t index = 0;
        if (!r.read_variant(kDescription<E>.names, index)) return false;
        v = kDescription<E>.values[index];
        return true;
    }
    static void write(Writer& w, E v) { w.string(kDescription<E>.name_of(v)); }
    static Json to_json(E v) { return Json(kDescription<E>.name_of(v)); }
};

// The text of an enumeration value as it travels.
template <class E>
    requires DeclaredEnum<E>
std::string_view variant_name(E value) {
    return kDescription<E>.name_of(value);
}

// ---- the TypeScript form of declared and plain types -----------------------

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Item = T;
};
template <class T>
struct IsTextMap : std::false_type {};
template <class V, class C>
struct IsTextMap<std::map<std::string, V, C>> : std::true_type {
    using Value = V;
};
template <class C>
struct IsIntegerCodec : std::false_type {};
template <class I, std::string_view (*Name)()>
struct IsIntegerCodec<IntegerCodec<I, Name>> : std::true_type {};
template <class C>
struct IsOptionalCodec : std::false_type {};
template <class Inner, class T>
struct IsOptionalCodec<OptionalCodec<Inner, T>> : std::true_type {
    using InnerCodec = Inner;
    using Value = T;
};

// "export interface Name { key: T; key?: T; }": required and optional-null
// fields are always there; the others may be left out.
void write_record_ts(TsWriter& w, const RecordInfo& info);
// "export type Name = "a" | "b";"
void write_enum_ts(TsWriter& w, std::string_view name, std::span<const std::string_view> names);
// "a" | "b" (never when there are none)
void write_literal_union_ts(TsWriter& w, std::span<const std::string_view> names);

template <class T>
    requires DeclaredRecord<T>
void declare_record_ts(TsWriter& w) {
    write_record_ts(w, Codec<T>::info());
}
template <class E>
    requires DeclaredEnum<E>
void declare_enum_ts(TsWriter& w) {
    write_enum_ts(w, kDescription<E>.name, kDescription<E>.names);
}

template <class T>
inline constexpr bool kNoTsForm = false;

template <class T>
void ts_type(TsWriter& w) {
    if constexpr (std::is_same_v<T, std::string>) w.text("string");
    else if constexpr (std::is_same_v<T, bool>) w.text("boolean");
    else if constexpr ((std::is_integral_v<T> && !std::is_same_v<T, char>) || std::is_same_v<T, Usize> ||
                       std::is_same_v<T, double>)
        w.text("number");
    else if constexpr (std::is_same_v<T, Json>) w.named("JsonValue", nullptr);
    else if constexpr (IsOptional<T>::value) {
        using V = typename T::value_type;
        ts_type<V>(w);
        // JsonValue already takes null.
        if constexpr (!std::is_same_v<V, Json>) w.text(" | null");
    } else if constexpr (IsVector<T>::value) {
        const std::size_t item = w.mark();
        ts_type<typename IsVector<T>::Item>(w);
        w.array_of(item);
    } else if constexpr (IsTextMap<T>::value) {
        w.text("{ [key: string]: ");
        ts_type<typename IsTextMap<T>::Value>(w);
        w.text(" }");
    } else if constexpr (DeclaredRecord<T>) w.named(kNameOf<T>, &declare_record_ts<T>);
    else if constexpr (DeclaredEnum<T>) w.named(kDescription<T>.name, &declare_enum_ts<T>);
    else if constexpr (requires(TsWriter& x) { Codec<T>::ts_type(x); }) Codec<T>::ts_type(w);
    else static_assert(kNoTsForm<T>, "no TypeScript form: give the type's Codec a static ts_type(TsWriter&)");
}

template <class C, class M>
void ts_field_type(TsWriter& w) {
    if constexpr (std::is_same_v<C, Codec<M>>) ts_type<M>(w);
    else if constexpr (requires(TsWriter& x) { C::ts_type(x); }) C::ts_type(w);
    else if constexpr (IsIntegerCodec<C>::value) w.text("number");
    else if constexpr (IsOptionalCodec<C>::value) {
        ts_field_type<typename IsOptionalCodec<C>::InnerCodec, typename IsOptionalCodec<C>::Value>(w);
        w.text(" | null");
    } else static_assert(kNoTsForm<C>, "no TypeScript form: give the field's codec a static ts_type(TsWriter&)");
}

// ---- entry points ----------------------------------------------------------

using ReadFn = bool (*)(Reader&, void*);
[[nodiscard]] std::expected<void, ReadError> read_text(std::string_view text, ReadFn read, void* out,
                                                       int max_levels = 128);
[[nodiscard]] std::expected<void, ReadError> read_tree(const Json& value, ReadFn read, void* out);

template <class T, class C = Codec<T>>
bool read_into(Reader& r, void* out) {
    return C::read(r, *static_cast<T*>(out));
}

// Strict reader of one whole text: the value, then only whitespace.
// `max_levels`: the deepest nesting of arrays and objects read (the record
// itself being the first level); the standard 128 unless a peer's records
// agreed on fewer.
template <class T, class C = Codec<T>>
[[nodiscard]] std::expected<T, ReadError> read_detailed(std::string_view text, int max_levels = 128) {
    T value{};
    auto status = read_text(text, &read_into<T, C>, &value, max_levels);
    if (!status) return std::unexpected(std::move(status.error()));
    return value;
}

template <class T, class C = Codec<T>>
Result<T> read(std::string_view text, int max_levels = 128) {
    auto r = read_detailed<T, C>(text, max_levels);
    if (!r) return fail(r.error().text());
    return std::move(*r);
}

template <class T, class C = Codec<T>>
Result<T> read_value(const Json& value) {
    T out{};
    auto status = read_tree(value, &read_into<T, C>, &out);
    if (!status) return fail(status.error().text());
    return out;
}

template <class T, class C = Codec<T>>
std::string write(const T& value) {
    Writer w(false);
    C::write(w, value);
    return w.take();
}

template <class T, class C = Codec<T>>
std::string write_pretty(const T& value) {
    Writer w(true);
    C::write(w, value);
    return w.take();
}

// The writers for records that hold a value JSON cannot always carry (a
// path): the text, or the first value's failure.
template <class T, class C = Codec<T>>
Result<std::string> try_write(const T& value) {
    Writer w(false);
    C::write(w, value);
    if (w.error()) return fail(*w.error());
    return w.take();
}

template <class T, class C = Codec<T>>
Result<std::string> try_write_pretty(const T& value) {
    Writer w(true);
    C::write(w, value);
    if (w.error()) return fail(*w.error());
    return w.take();
}

template <class T, class C = Codec<T>>
Json to_json(const T& value) {
    return C::to_json(value);
}

}  // namespace zembrook::codec

// Declares a record whose name text is the type's name (see the top).
#define ZEMBROOK_RECORD(Type, ...)                                                   \
    [[maybe_unused]] constexpr auto describe(const Type*) {                          \
        using R [[maybe_unused]] = Type;                                             \
        using namespace ::zembrook::codec::declare;                                  \
        return ::zembrook::codec::record<Type>(#Type __VA_OPT__(, ) __VA_ARGS__);    \
    }                                                                                \
    static_assert(true)

// The same, refusing keys that the record does not declare.
#define ZEMBROOK_STRICT_RECORD(Type, ...)                                                \
    [[maybe_unused]] constexpr auto describe(const Type*) {                              \
        using R [[maybe_unused]] = Type;                                                 \
        using namespace ::zembrook::codec::declare;                                      \
        return ::zembrook::codec::strict_record<Type>(#Type __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                    \
    static_assert(true)

// After a record's declaration in its header: the record's codec is compiled
// once, in the source file that says ZEMBROOK_RECORD_CODEC(Type), and every
// other file that reads or writes it calls that one.
#define ZEMBROOK_RECORD_IN_SOURCE(Type)                                              \
    [[maybe_unused]] ::zembrook::codec::RecordInfo record_info(std::type_identity<Type>);\
    static_assert(true)

// In that source file, in the record's namespace.
#define ZEMBROOK_RECORD_CODEC(Type)                                                  \
    ::zembrook::codec::RecordInfo record_info(std::type_identity<Type>) {            \
        return ::zembrook::codec::Codec<Type>::local_info();                         \
    }                                                                                \
    static_assert(true)

#define ZEMBROOK_ENUM(Type, ...)                                                          \
    [[maybe_unused]] constexpr auto describe(const Type*) {                               \
        return ::zembrook::codec::enumeration<Type>(#Type, {__VA_ARGS__});                \
    }                                                                                     \
    static_assert(true)
