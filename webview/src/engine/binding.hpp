#pragma once
// The binding layer over the engine's extension interface: the interface
// functions fetched once at entry, owned engine values (String, StringName,
// Variant), calls of engine methods by name, the main-thread check, and
// error and warning output into the engine's log.
//
// Everything here runs on the engine's main thread; `on_main_thread` is how
// callers check that.

#include <expected>
#include <initializer_list>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "engine/interface.hpp"

namespace zembrook::webview::engine {

template <class T>
using Result = std::expected<T, std::string>;

struct Api {
    gdx::GetGodotVersionFn get_godot_version;
    gdx::PrintFn print_error;
    gdx::PrintFn print_warning;
    gdx::RegisterClass4Fn register_class;
    gdx::RegisterMethodFn register_method;
    gdx::RegisterPropertyFn register_property;
    gdx::RegisterSignalFn register_signal;
    gdx::UnregisterClassFn unregister_class;
    gdx::ConstructObject2Fn construct_object;
    gdx::ObjectSetInstanceFn object_set_instance;
    gdx::ObjectGetInstanceIdFn object_get_instance_id;
    gdx::ObjectFromIdFn object_from_id;
    gdx::RefGetObjectFn ref_get_object;
    gdx::GlobalGetSingletonFn global_get_singleton;
    gdx::VariantCallFn variant_call;
    gdx::VariantCanConvertStrictFn variant_can_convert_strict;
    gdx::VariantNewCopyFn variant_new_copy;
    gdx::VariantDestroyFn variant_destroy;
    gdx::VariantGetTypeFn variant_get_type;
    gdx::GetVariantFromTypeFn variant_from_type;
    gdx::GetTypeFromVariantFn type_from_variant;
    gdx::GetPtrConstructorFn ptr_constructor;
    gdx::GetPtrDestructorFn ptr_destructor;
    gdx::StringNewUtf8Fn string_new_utf8;
    gdx::StringToUtf8Fn string_to_utf8;
    gdx::StringNameNewUtf8Fn string_name_new_utf8;
    gdx::ArrayIndexFn array_index;
    gdx::PackedStringArrayIndexConstFn packed_string_array_index;
};

// The interface functions; valid after a successful `load_api`.
const Api& api();

// Fetches every interface function by name and checks the engine's version
// (4.4 or later). Remembers the calling thread as the main thread.
Result<void> load_api(gdx::GetProcAddressFn get_proc_address);
bool on_main_thread();

// Messages in the engine's error and warning output, with where they came from.
void print_error(std::string_view text, std::source_location where = std::source_location::current());
void print_warning(std::string_view text, std::source_location where = std::source_location::current());

// An owned engine String.
class String {
public:
    String();
    explicit String(std::string_view text);
    String(const String& other);
    String& operator=(const String&) = delete;
    ~String();
    gdx::StringPtr ptr() { return storage_; }
    gdx::ConstStringPtr ptr() const { return storage_; }
    std::string utf8() const { return to_utf8(storage_); }
    static std::string to_utf8(gdx::ConstStringPtr string);

private:
    alignas(8) unsigned char storage_[gdx::kStringSize]{};
};

// An owned engine StringName.
class StringName {
public:
    explicit StringName(std::string_view text);
    StringName(const StringName&) = delete;
    StringName& operator=(const StringName&) = delete;
    ~StringName();
    gdx::StringNamePtr ptr() const { return const_cast<unsigned char*>(storage_); }

private:
    alignas(8) unsigned char storage_[gdx::kStringNameSize]{};
};

// A StringName kept for the process's life, for names used on every frame.
const StringName& name(std::string_view text);

struct Vector2 {
    float x = 0, y = 0;
};
struct Rect2 {
    Vector2 position, size;
};
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

// An owned engine Variant.
class Variant {
public:
    Variant() = default;  // Nil
    static Variant of_bool(bool value);
    static Variant of_int(std::int64_t value);
    static Variant of_float(double value);
    static Variant of_string(std::string_view text);
    static Variant of_string_name(std::string_view text);
    static Variant of_object(gdx::ObjectPtr object);
    static Variant of_vector2(Vector2 value);
    static Variant of_color(Color value);
    // A new value of `type` made by its default constructor (Dictionary, PackedStringArray).
    static Variant default_of(gdx::VariantType type);
    // Copies the engine value at `value` of `type` into a Variant.
    static Variant from_type(gdx::VariantType type, gdx::ConstTypePtr value);
    static Variant copy_of(gdx::ConstVariantPtr other);

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;
    ~Variant();

    gdx::VariantType type() const;
    gdx::VariantPtr ptr() { return storage_; }
    gdx::ConstVariantPtr ptr() const { return storage_; }

    // The value, converted by the engine to the asked type.
    bool to_bool() const;
    std::int64_t to_int() const;
    double to_float() const;
    std::string to_string() const;
    gdx::ObjectPtr to_object() const;
    Vector2 to_vector2() const;
    Rect2 to_rect2() const;
    Color to_color() const;
    // Writes the value as an engine value of `type` into `destination`, which
    // holds an already constructed value of that type (a pointer-call result).
    void assign_to(gdx::VariantType type, gdx::TypePtr destination) const;
    // Writes the value as a new engine value of `type` into uninitialized `out`.
    void convert_into(gdx::VariantType type, void* out) const;

private:
    alignas(8) unsigned char storage_[gdx::kVariantSize]{};
};

// Calls `method` on `self` by name; the engine's call error becomes
// "engine_call_failed:<method>:<error number>".
Result<Variant> call(Variant& self, std::string_view method, std::initializer_list<Variant> args = {});
Result<Variant> call(gdx::ObjectPtr object, std::string_view method, std::initializer_list<Variant> args = {});
gdx::ObjectPtr singleton(std::string_view name);

// Elements of an engine Array, Dictionary keys and values, PackedStringArray entries.
std::int64_t size_of(Variant& container);
Variant array_at(Variant& array, std::int64_t index);
std::string packed_string_at(const Variant& array, std::int64_t index);

const char* type_name(gdx::VariantType type);

}  // namespace zembrook::webview::engine
