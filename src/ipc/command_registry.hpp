#pragma once
// How an area registers its commands. Its commands file
// (src/<area>/commands.cpp) lists one line per command:
//
//     sync_command<&note_after_play>("note_after_play", "on"),
//     async_command<&set_chat_pinned>("set_chat_pinned", "chatId", "pinned"),
//
// The body is a plain function; its parameters, in order, are the command's
// parameters. `AppHandle&`, `AppState&`, `WebviewWindow&`, `RawRequest` and
// an area's service (`StorageService&`, any class derived from
// `ipc::AreaService`) are injected by the program; every other parameter is
// read from the call's payload under the next key of the line, by the codec
// kit's rules, and a std::optional parameter is optional (absent or null
// gives none). Counts
// typed "usize" take codec::Usize. The body returns nothing, a value, a Status
// or a Result; the value is answered as JSON, an error text as it is.
//
// Each entry also carries the TypeScript form of its payload parameters and
// of its answer, taken from the body's signature; zembrook_page_types writes
// the page's command definitions from them (ipc/page_types.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "codec/record.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_call.hpp"

namespace zembrook::ipc {

enum class CommandKind : std::uint8_t { sync, async };
enum class ParamKind : std::uint8_t { payload, app, state, window, raw_request, service };

// Pointers and views first, so that the small members share one word.
struct ParamInfo {
    std::string_view key;  // payload key; "state" for the injected AppState
    std::string (*type_text)() = nullptr;          // payload parameters: "text", "optional u64", ...
    void (*ts_type)(codec::TsWriter&) = nullptr;   // payload parameters: the TypeScript form
    const std::type_info* service = nullptr;       // service parameters: the service's type
    ParamKind kind = ParamKind::payload;
    bool optional = false;
};

inline constexpr std::size_t kMaxParams = 16;

struct CommandEntry {
    std::string_view name;
    // Obtains the parameters, runs the body and answers the call.
    void (*run)(const CommandEntry&, CommandCall&) = nullptr;
    // The TypeScript form of the answer: null for a body that answers nothing.
    void (*answer_ts)(codec::TsWriter&) = nullptr;
    std::array<ParamInfo, kMaxParams> params{};
    CommandKind kind = CommandKind::sync;
    std::uint8_t param_count = 0;

    std::span<const ParamInfo> parameters() const { return {params.data(), param_count}; }
};

// ---- the table's wording of payload types -----------------------------------

using codec::IsTextMap;
using codec::IsVector;

template <class T>
std::string type_text() {
    if constexpr (std::is_same_v<T, std::string>) return "text";
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, codec::Usize>) return "usize";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
    else if constexpr (std::is_same_v<T, double>) return "f64";
    else if constexpr (std::is_same_v<T, codec::Json>) return "JSON value";
    else if constexpr (codec::IsOptional<T>::value) return "optional " + type_text<typename T::value_type>();
    else if constexpr (IsVector<T>::value) {
        using Item = typename IsVector<T>::Item;
        if constexpr (std::is_same_v<Item, std::string>) return "list of text";
        else if constexpr (std::is_same_v<Item, codec::Json>) return "list of JSON values";
        else return "list of " + type_text<Item>();
    } else if constexpr (IsTextMap<T>::value) {
        using V = typename IsTextMap<T>::Value;
        if constexpr (std::is_same_v<V, std::string>) return "map of text to text";
        else {
            static_assert(std::is_same_v<V, codec::Json>, "no wording for this map");
            return "JSON object";
        }
    } else if constexpr (requires { codec::Codec<T>::kTableWording; }) {
        // A type with a codec of its own names itself.
        return std::string(codec::Codec<T>::kTableWording);
    } else {
        static_assert(codec::DeclaredRecord<T> || codec::DeclaredEnum<T>, "no wording for this argument type");
        std::string quoted(1, '`');
        quoted += codec::kNameOf<T>;
        quoted += '`';
        return quoted;
    }
}

// ---- parameters --------------------------------------------------------------

template <class A>
constexpr ParamKind param_kind() {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, AppHandle>) return ParamKind::app;
    else if constexpr (std::is_same_v<T, AppState>) return ParamKind::state;
    else if constexpr (std::is_same_v<T, WebviewWindow>) return ParamKind::window;
    else if constexpr (std::is_same_v<T, RawRequest>) return ParamKind::raw_request;
    else if constexpr (std::is_base_of_v<AreaService, T>) return ParamKind::service;
    else return ParamKind::payload;
}

template <class A>
constexpr ParamInfo param_info(std::string_view key) {
    using T = std::remove_cvref_t<A>;
    constexpr ParamKind kind = param_kind<A>();
    if constexpr (kind == ParamKind::payload)
        return ParamInfo{.key = key,
                         .type_text = &type_text<T>,
                         .ts_type = &codec::ts_type<T>,
                         .kind = kind,
                         .optional = codec::IsOptional<T>::value};
    else if constexpr (kind == ParamKind::state) return ParamInfo{.key = "state", .kind = kind};
    else if constexpr (kind == ParamKind::service) return ParamInfo{.key = "state", .service = &typeid(T), .kind = kind};
    else return ParamInfo{.key = {}, .kind = kind};
}

// A parameter once obtained.
template <class A, ParamKind K = param_kind<A>()>
struct Slot {
    std::remove_cvref_t<A> value{};
    std::remove_cvref_t<A>&& get() { return std::move(value); }
};
template <class A>
struct Slot<A, ParamKind::app> {
    AppHandle* p = nullptr;
    AppHandle& get() { return *p; }
};
template <class A>
struct Slot<A, ParamKind::state> {
    AppState* p = nullptr;
    AppState& get() { return *p; }
};
template <class A>
struct Slot<A, ParamKind::service> {
    std::remove_cvref_t<A>* p = nullptr;
    std::remove_cvref_t<A>& get() { return *p; }
};
template <class A>
struct Slot<A, ParamKind::window> {
    WebviewWindow* p = nullptr;
    WebviewWindow& get() { return *p; }
};

// The shared, untyped steps of obtaining parameters (command_registry.cpp).
enum class ArgumentLookup : std::uint8_t { found, none, failed };
ArgumentLookup find_argument(const CommandEntry& entry, const ParamInfo& param, const CommandCall& call,
                             const codec::Json*& value, std::string& error);
std::string argument_error(std::string_view key, std::string_view command, std::string_view detail);
bool obtain_injected(const CommandEntry& entry, const ParamInfo& param, CommandCall& call, void*& out,
                     std::string& error);
RawRequest raw_request_of(const CommandCall& call);

template <class A, ParamKind K>
bool obtain(const CommandEntry& entry, const ParamInfo& param, CommandCall& call, Slot<A, K>& slot,
            std::string& error) {
    if constexpr (K == ParamKind::payload) {
        const codec::Json* value = nullptr;
        switch (find_argument(entry, param, call, value, error)) {
            case ArgumentLookup::failed: return false;
            case ArgumentLookup::none: return true;
            case ArgumentLookup::found: break;
        }
        auto read = codec::read_value<std::remove_cvref_t<A>>(*value);
        if (!read) {
            error = argument_error(param.key, entry.name, read.error());
            return false;
        }
        slot.value = std::move(*read);
        return true;
    } else if constexpr (K == ParamKind::raw_request) {
        slot.value = raw_request_of(call);
        return true;
    } else {
        void* p = nullptr;
        if (!obtain_injected(entry, param, call, p, error)) return false;
        if constexpr (K == ParamKind::service)
            slot.p = dynamic_cast<decltype(slot.p)>(static_cast<AreaService*>(p));
        else
            slot.p = static_cast<decltype(slot.p)>(p);
        return true;
    }
}

// ---- answers -------------------------------------------------------------------

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, std::string>> : std::true_type {
    using Value = T;
};
template <class T>
struct IsResult<Result<T>> : std::true_type {
    using Value = T;
};

template <class R>
void answer_outcome(CommandCall& call, R&& outcome) {
    using T = std::remove_cvref_t<R>;
    if constexpr (IsResult<T>::value) {
        if (!outcome) {
            call.answer_error(outcome.error());
            return;
        }
        if constexpr (std::is_void_v<typename IsResult<T>::Value>) call.answer_ok("null");
        else call.answer_ok(codec::write(*outcome));
    } else {
        call.answer_ok(codec::write(outcome));
    }
}

// What the page receives: null for nothing or a Status, else the value.
template <class R>
void answer_ts(codec::TsWriter& w) {
    if constexpr (std::is_void_v<R>) w.text("null");
    else if constexpr (IsResult<R>::value) {
        if constexpr (std::is_void_v<typename IsResult<R>::Value>) w.text("null");
        else codec::ts_type<typename IsResult<R>::Value>(w);
    } else {
        codec::ts_type<R>(w);
    }
}

// ---- bodies ----------------------------------------------------------------------

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
    static constexpr std::size_t arity = sizeof...(A);
    static constexpr std::size_t payload_count = ((param_kind<A>() == ParamKind::payload ? 1 : 0) + ... + 0);
};

template <auto Body>
void run_body(const CommandEntry& entry, CommandCall& call) {
    using Sig = Signature<decltype(Body)>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::tuple<Slot<typename Sig::template Arg<I>>...> slots;
        std::string error;
        // In declaration order; the first failure answers the call.
        bool ok = (obtain(entry, entry.params[I], call, std::get<I>(slots), error) && ...);
        if (!ok) {
            call.answer_error(error);
            return;
        }
        if constexpr (std::is_void_v<typename Sig::Ret>) {
            Body(std::get<I>(slots).get()...);
            call.answer_ok("null");
        } else {
            answer_outcome(call, Body(std::get<I>(slots).get()...));
        }
    }(std::make_index_sequence<Sig::arity>{});
}

template <auto Body, class... Keys>
constexpr CommandEntry make_command(CommandKind kind, std::string_view name, Keys... keys) {
    using Sig = Signature<decltype(Body)>;
    static_assert(Sig::arity <= kMaxParams, "too many parameters");
    static_assert(sizeof...(Keys) == Sig::payload_count, "one key for each payload parameter, in order");
    CommandEntry entry;
    entry.name = name;
    entry.kind = kind;
    entry.param_count = static_cast<std::uint8_t>(Sig::arity);
    entry.run = &run_body<Body>;
    entry.answer_ts = &answer_ts<std::remove_cvref_t<typename Sig::Ret>>;
    const std::array<std::string_view, sizeof...(Keys) + 1> key_list{std::string_view(keys)..., std::string_view()};
    std::size_t next = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((entry.params[I] = param_info<typename Sig::template Arg<I>>(
              param_kind<typename Sig::template Arg<I>>() == ParamKind::payload ? key_list[next++]
                                                                               : std::string_view())),
         ...);
    }(std::make_index_sequence<Sig::arity>{});
    return entry;
}

// Decoded and run at once on the thread that delivered the call.
template <auto Body, class... Keys>
constexpr CommandEntry sync_command(std::string_view name, Keys... keys) {
    return make_command<Body>(CommandKind::sync, name, keys...);
}

// Run as a task on the command pool; any number may run at once.
template <auto Body, class... Keys>
constexpr CommandEntry async_command(std::string_view name, Keys... keys) {
    return make_command<Body>(CommandKind::async, name, keys...);
}

}  // namespace zembrook::ipc
