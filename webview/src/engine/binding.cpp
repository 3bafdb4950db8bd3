#include "engine/binding.hpp"

#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/text.hpp"

namespace zembrook::webview::engine {
namespace {

Api g_api{};
std::thread::id g_main_thread;

template <class Fn>
bool fetch(gdx::GetProcAddressFn get, const char* name, Fn& out, std::string& missing) {
    out = reinterpret_cast<Fn>(get(name));
    if (!out) missing += missing.empty() ? std::string(name) : cat(",", name);
    return out != nullptr;
}

void print(gdx::PrintFn fn, std::string_view text, std::source_location where) {
    if (!fn) return;
    const std::string line = cat("[zembrook_webview] ", text);
    fn(line.c_str(), where.function_name(), where.file_name(), static_cast<std::int32_t>(where.line()), 0);
}

// The fixed-size scratch that holds any engine value this layer converts to.
struct alignas(8) Scratch {
    unsigned char bytes[32]{};
};

void destroy_typed(gdx::VariantType type, void* value) {
    if (auto destructor = g_api.ptr_destructor(type)) destructor(value);
}

}  // namespace

const Api& api() { return g_api; }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

Result<void> load_api(gdx::GetProcAddressFn get) {
    if (!get) return std::unexpected("interface_missing:no function lookup");
    Api a{};
    std::string missing;
    fetch(get, "get_godot_version", a.get_godot_version, missing);
    fetch(get, "print_error", a.print_error, missing);
    fetch(get, "print_warning", a.print_warning, missing);
    fetch(get, "classdb_register_extension_class4", a.register_class, missing);
    fetch(get, "classdb_register_extension_class_method", a.register_method, missing);
    fetch(get, "classdb_register_extension_class_property", a.register_property, missing);
    fetch(get, "classdb_register_extension_class_signal", a.register_signal, missing);
    fetch(get, "classdb_unregister_extension_class", a.unregister_class, missing);
    fetch(get, "classdb_construct_object2", a.construct_object, missing);
    fetch(get, "object_set_instance", a.object_set_instance, missing);
    fetch(get, "object_get_instance_id", a.object_get_instance_id, missing);
    fetch(get, "object_get_instance_from_id", a.object_from_id, missing);
    fetch(get, "ref_get_object", a.ref_get_object, missing);
    fetch(get, "global_get_singleton", a.global_get_singleton, missing);
    fetch(get, "variant_call", a.variant_call, missing);
    fetch(get, "variant_can_convert_strict", a.variant_can_convert_strict, missing);
    fetch(get, "variant_new_copy", a.variant_new_copy, missing);
    fetch(get, "variant_destroy", a.variant_destroy, missing);
    fetch(get, "variant_get_type", a.variant_get_type, missing);
    fetch(get, "get_variant_from_type_constructor", a.variant_from_type, missing);
    fetch(get, "get_variant_to_type_constructor", a.type_from_variant, missing);
    fetch(get, "variant_get_ptr_constructor", a.ptr_constructor, missing);
    fetch(get, "variant_get_ptr_destructor", a.ptr_destructor, missing);
    fetch(get, "string_new_with_utf8_chars_and_len2", a.string_new_utf8, missing);
    fetch(get, "string_to_utf8_chars", a.string_to_utf8, missing);
    fetch(get, "string_name_new_with_utf8_chars_and_len", a.string_name_new_utf8, missing);
    fetch(get, "array_operator_index", a.array_index, missing);
    fetch(get, "packed_string_array_operator_index_const", a.packed_string_array_index, missing);
    if (!a.get_godot_version) return std::unexpected("interface_missing:get_godot_version");
    // The version is checked before anything else is used: an older engine
    // may lack functions of the 4.4 interface altogether.
    gdx::GodotVersion version{};
    a.get_godot_version(&version);
    if (version.major < 4 || (version.major == 4 && version.minor < 4)) {
        if (a.print_error) {
            const std::string text = cat("[zembrook_webview] the engine ", version.major, ".", version.minor, " is older than 4.4");
            a.print_error(text.c_str(), __func__, __FILE__, __LINE__, 0);
        }
        return std::unexpected(cat("engine_too_old:", version.major, ".", version.minor));
    }
    if (!missing.empty()) {
        if (a.print_error) {
            const std::string text = cat("[zembrook_webview] interface functions missing: ", missing);
            a.print_error(text.c_str(), __func__, __FILE__, __LINE__, 0);
        }
        return std::unexpected("interface_missing:" + missing);
    }
    g_api = a;
    g_main_thread = std::this_thread::get_id();
    return {};
}

void print_error(std::string_view text, std::source_location where) { print(g_api.print_error, text, where); }
void print_warning(std::string_view text, std::source_location where) { print(g_api.print_warning, text, where); }

// ---- String, StringName ------------------------------------------------------

String::String() { g_api.string_new_utf8(storage_, "", 0); }
String::String(std::string_view text) {
    g_api.string_new_utf8(storage_, text.data(), static_cast<gdx::Int>(text.size()));
}
String::String(const String& other) {
    gdx::ConstTypePtr args[] = {other.storage_};
    g_api.ptr_constructor(gdx::kString, 1)(storage_, args);
}
String::~String() { destroy_typed(gdx::kString, storage_); }

std::string String::to_utf8(gdx::ConstStringPtr string) {
    const gdx::Int length = g_api.string_to_utf8(string, nullptr, 0);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) g_api.string_to_utf8(string, out.data(), length);
    return out;
}

StringName::StringName(std::string_view text) {
    g_api.string_name_new_utf8(storage_, text.data(), static_cast<gdx::Int>(text.size()));
}
StringName::~StringName() { destroy_typed(gdx::kStringName, storage_); }

const StringName& name(std::string_view text) {
    // Kept for the process's life: these names are asked for on every frame.
    // Single-threaded use (the main thread), so no lock.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static auto* names = new std::unordered_map<std::string, StringName*, Hash, std::equal_to<>>();
    if (auto it = names->find(text); it != names->end()) return *it->second;
    return *names->emplace(std::string(text), new StringName(text)).first->second;
}

// ---- Variant -----------------------------------------------------------------

Variant Variant::from_type(gdx::VariantType type, gdx::ConstTypePtr value) {
    Variant v;
    g_api.variant_from_type(type)(v.storage_, const_cast<gdx::TypePtr>(value));
    return v;
}

Variant Variant::copy_of(gdx::ConstVariantPtr other) {
    Variant v;
    g_api.variant_new_copy(v.storage_, other);
    return v;
}

Variant Variant::of_bool(bool value) {
    gdx::Boolean b = value ? 1 : 0;
    return from_type(gdx::kBool, &b);
}
Variant Variant::of_int(std::int64_t value) { return from_type(gdx::kInt, &value); }
Variant Variant::of_float(double value) { return from_type(gdx::kFloat, &value); }
Variant Variant::of_string(std::string_view text) {
    String s(text);
    return from_type(gdx::kString, s.ptr());
}
Variant Variant::of_string_name(std::string_view text) {
    StringName s(text);
    return from_type(gdx::kStringName, s.ptr());
}
Variant Variant::of_object(gdx::ObjectPtr object) { return from_type(gdx::kObject, &object); }
Variant Variant::of_vector2(Vector2 value) { return from_type(gdx::kVector2, &value); }
Variant Variant::of_color(Color value) { return from_type(gdx::kColor, &value); }

Variant Variant::default_of(gdx::VariantType type) {
    Scratch scratch;
    g_api.ptr_constructor(type, 0)(scratch.bytes, nullptr);
    Variant v = from_type(type, scratch.bytes);
    destroy_typed(type, scratch.bytes);
    return v;
}

Variant::Variant(const Variant& other) { g_api.variant_new_copy(storage_, other.storage_); }
Variant::Variant(Variant&& other) noexcept {
    std::memcpy(storage_, other.storage_, sizeof storage_);
    std::memset(other.storage_, 0, sizeof other.storage_);
}
Variant& Variant::operator=(Variant other) noexcept {
    std::swap(storage_, other.storage_);
    return *this;
}
Variant::~Variant() {
    // A zeroed Variant is Nil and owns nothing; skipping the call keeps
    // moved-from values cheap.
    static constexpr unsigned char kNil[gdx::kVariantSize]{};
    if (std::memcmp(storage_, kNil, sizeof storage_) != 0) g_api.variant_destroy(storage_);
}

gdx::VariantType Variant::type() const { return g_api.variant_get_type(storage_); }

void Variant::convert_into(gdx::VariantType type, void* out) const {
    // The engine only reads the variant it converts from.
    g_api.type_from_variant(type)(out, const_cast<unsigned char*>(storage_));
}

bool Variant::to_bool() const {
    gdx::Boolean b = 0;
    convert_into(gdx::kBool, &b);
    return b != 0;
}
std::int64_t Variant::to_int() const {
    std::int64_t v = 0;
    convert_into(gdx::kInt, &v);
    return v;
}
double Variant::to_float() const {
    double v = 0;
    convert_into(gdx::kFloat, &v);
    return v;
}
std::string Variant::to_string() const {
    Scratch scratch;
    convert_into(gdx::kString, scratch.bytes);
    std::string out = String::to_utf8(scratch.bytes);
    destroy_typed(gdx::kString, scratch.bytes);
    return out;
}
gdx::ObjectPtr Variant::to_object() const {
    if (type() != gdx::kObject) return nullptr;
    gdx::ObjectPtr object = nullptr;
    convert_into(gdx::kObject, &object);
    return object;
}
Vector2 Variant::to_vector2() const {
    Vector2 v;
    convert_into(gdx::kVector2, &v);
    return v;
}
Rect2 Variant::to_rect2() const {
    Rect2 r;
    convert_into(gdx::kRect2, &r);
    return r;
}
Color Variant::to_color() const {
    Color c;
    convert_into(gdx::kColor, &c);
    return c;
}

void Variant::assign_to(gdx::VariantType type, gdx::TypePtr destination) const {
    destroy_typed(type, destination);
    convert_into(type, destination);
}

// ---- calls -------------------------------------------------------------------

Result<Variant> call(Variant& self, std::string_view method, std::initializer_list<Variant> args) {
    gdx::ConstVariantPtr pointers[8];
    if (args.size() > std::size(pointers)) return std::unexpected(cat("engine_call_failed:", method, ":too many"));
    std::size_t n = 0;
    for (const Variant& a : args) pointers[n++] = a.ptr();
    Variant result;
    gdx::CallError error{};
    g_api.variant_call(self.ptr(), name(method).ptr(), pointers, static_cast<gdx::Int>(n), result.ptr(), &error);
    if (error.error != gdx::kCallOk)
        return std::unexpected(cat("engine_call_failed:", method, ":", error.error));
    return result;
}

Result<Variant> call(gdx::ObjectPtr object, std::string_view method, std::initializer_list<Variant> args) {
    if (!object) return std::unexpected(cat("engine_call_failed:", method, ":no object"));
    Variant self = Variant::of_object(object);
    return call(self, method, args);
}

gdx::ObjectPtr singleton(std::string_view text) { return g_api.global_get_singleton(name(text).ptr()); }

std::int64_t size_of(Variant& container) {
    auto size = call(container, "size");
    return size ? size->to_int() : 0;
}

Variant array_at(Variant& array, std::int64_t index) {
    Scratch scratch;
    array.convert_into(gdx::kArray, scratch.bytes);
    Variant out = Variant::copy_of(g_api.array_index(scratch.bytes, index));
    destroy_typed(gdx::kArray, scratch.bytes);
    return out;
}

std::string packed_string_at(const Variant& array, std::int64_t index) {
    Scratch scratch;
    array.convert_into(gdx::kPackedStringArray, scratch.bytes);
    std::string out = String::to_utf8(g_api.packed_string_array_index(scratch.bytes, index));
    destroy_typed(gdx::kPackedStringArray, scratch.bytes);
    return out;
}

const char* type_name(gdx::VariantType type) {
    switch (type) {
        case gdx::kNil: return "Nil";
        case gdx::kBool: return "bool";
        case gdx::kInt: return "int";
        case gdx::kFloat: return "float";
        case gdx::kString: return "String";
        case gdx::kVector2: return "Vector2";
        case gdx::kRect2: return "Rect2";
        case gdx::kColor: return "Color";
        case gdx::kStringName: return "StringName";
        case gdx::kObject: return "Object";
        case gdx::kCallable: return "Callable";
        case gdx::kDictionary: return "Dictionary";
        case gdx::kArray: return "Array";
        case gdx::kPackedStringArray: return "PackedStringArray";
        default: return "other";
    }
}

}  // namespace zembrook::webview::engine
