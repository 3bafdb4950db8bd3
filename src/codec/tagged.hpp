#pragma once
// Enumerations whose variants carry fields, written as one JSON object whose
// tag key names the variant, beside the variant's own fields:
//     {"phase":"paused","by":"system","reason":null,...}
//
// How to declare one
// ------------------
// Each variant is a record, named "variant <Enum>::<Variant>" (its array
// form's text); a variant without fields is a record without fields:
//     struct Queued {};
//     ZEMBROOK_VARIANT_RECORD(Queued, "DownloadState::Queued");
//     struct Paused { PausedBy by; std::uint32_t attempts = 0; };
//     ZEMBROOK_VARIANT_RECORD(Paused, "DownloadState::Paused",
//         required<&R::by>("by"), required<&R::attempts>("attempts"));
// The enumeration derives from std::variant of them, and names the tag and
// each variant's text in the variant's order:
//     struct DownloadState : std::variant<Queued, Paused> { using variant::variant; };
//     ZEMBROOK_TAGGED(DownloadState, "phase", "queued", "paused");
//
// Writing: the tag first, then the variant's fields as its record writes
// them. Reading (the texts are those peers and stored files match on):
//   - an object or an array, else "invalid type: ..., expected internally
//     tagged enum <Enum>";
//   - from an object, the tag is taken wherever it stands ("missing field",
//     "duplicate field" for the tag; "expected variant identifier" for a tag
//     that is not a text; "unknown variant" for another text); a variant
//     without fields ignores every other key; the other keys are read as the
//     variant's record (undeclared keys skipped unless the variant is
//     strict), after the whole object was taken;
//   - from an array, the first element is the tag and exactly the variant's
//     fields follow;
//   - an error found after the whole value was taken stands at its end.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "codec/record.hpp"

namespace zembrook::codec {

template <class T, std::size_t N>
struct TaggedDesc {
    std::string_view name;  // "DownloadState"
    std::string_view tag;   // "phase"
    std::array<std::string_view, N> names;
};

template <class T, class... Names>
constexpr TaggedDesc<T, sizeof...(Names)> tagged(std::string_view name, std::string_view tag, Names... names) {
    return {name, tag, {std::string_view(names)...}};
}

template <class D>
struct IsTaggedDesc : std::false_type {};
template <class T, std::size_t N>
struct IsTaggedDesc<TaggedDesc<T, N>> : std::true_type {};

template <class T>
concept DeclaredTagged = requires { typename DescriptionOf<T>; } && IsTaggedDesc<DescriptionOf<T>>::value;

template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class T>
using VariantBase = decltype(variant_base(std::declval<const T&>()));

// The type-erased half, shared by every tagged enumeration.
struct TaggedInfo {
    std::string_view name;
    std::string_view tag;
    std::span<const std::string_view> names;
    // The fields of variant `index`.
    std::span<const FieldInfo> (*fields)(std::size_t index);
    // Makes variant `index` the value and reads its fields from `body`, the
    // object or array of them; on failure `error` holds the reader's text.
    bool (*read_body)(std::size_t index, std::string_view body, void* value, std::string& error);
};

bool read_tagged(Reader& r, const TaggedInfo& info, void* value);
void write_tagged(Writer& w, const TaggedInfo& info, std::size_t index, const void* variant_value);
Json tagged_to_json(const TaggedInfo& info, std::size_t index, const void* variant_value);
void write_tagged_ts(TsWriter& w, const TaggedInfo& info);
// Reads the fields of a variant from the taken text of the value.
bool read_taken_body(std::string_view body, ReadFn read, void* out, std::string& error);

template <class T>
    requires DeclaredTagged<T>
struct Codec<T> {
    using V = VariantBase<T>;
    static constexpr std::size_t N = std::variant_size_v<V>;
    static_assert(kDescription<T>.names.size() == N, "one text for each variant");

    template <std::size_t I>
    static std::span<const FieldInfo> fields_of() {
        return Codec<std::variant_alternative_t<I, V>>::info().fields;
    }
    template <std::size_t I>
    static bool read_body_of(std::string_view body, void* value, std::string& error) {
        using A = std::variant_alternative_t<I, V>;
        A& alternative = static_cast<V*>(static_cast<T*>(value))->template emplace<I>();
        return read_taken_body(body, &read_into<A>, &alternative, error);
    }
    template <std::size_t... I>
    static TaggedInfo make_info(std::index_sequence<I...>) {
        static constexpr std::array<std::span<const FieldInfo> (*)(), N> kFields{&fields_of<I>...};
        static constexpr std::array<bool (*)(std::string_view, void*, std::string&), N> kReaders{&read_body_of<I>...};
        return TaggedInfo{
            kDescription<T>.name, kDescription<T>.tag, kDescription<T>.names,
            [](std::size_t index) { return kFields[index](); },
            [](std::size_t index, std::string_view body, void* value, std::string& error) {
                return kReaders[index](body, value, error);
            }};
    }
    static TaggedInfo info() { return make_info(std::make_index_sequence<N>{}); }

    static bool read(Reader& r, T& v) { return read_tagged(r, info(), &v); }
    static void write(Writer& w, const T& v) {
        const V& base = v;
        std::visit([&](const auto& alternative) { write_tagged(w, info(), base.index(), &alternative); }, base);
    }
    static Json to_json(const T& v) {
        const V& base = v;
        return std::visit(
            [&](const auto& alternative) { return tagged_to_json(info(), base.index(), &alternative); }, base);
    }
    static void ts_type(TsWriter& w) {
        w.named(kDescription<T>.name, [](TsWriter& d) { write_tagged_ts(d, info()); });
    }
};

}  // namespace zembrook::codec

// A variant of a tagged enumeration: a record named "variant <Name>".
#define ZEMBROOK_VARIANT_RECORD(Type, Name, ...)                                           \
    [[maybe_unused]] constexpr auto describe(const Type*) {                                \
        using R [[maybe_unused]] = Type;                                                   \
        using namespace ::zembrook::codec::declare;                                        \
        return ::zembrook::codec::record<Type>("variant " Name __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                      \
    static_assert(true)

// The same, refusing keys that the variant does not declare.
#define ZEMBROOK_STRICT_VARIANT_RECORD(Type, Name, ...)                                           \
    [[maybe_unused]] constexpr auto describe(const Type*) {                                       \
        using R [[maybe_unused]] = Type;                                                          \
        using namespace ::zembrook::codec::declare;                                               \
        return ::zembrook::codec::strict_record<Type>("variant " Name __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                             \
    static_assert(true)

// The tagged enumeration: its tag key and each variant's text, in order.
#define ZEMBROOK_TAGGED(Type, Tag, ...)                                             \
    [[maybe_unused]] constexpr auto describe(const Type*) {                         \
        return ::zembrook::codec::tagged<Type>(#Type, Tag __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                               \
    static_assert(true)
