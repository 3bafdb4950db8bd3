#include "host.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zembrook::gdhost {
namespace {

namespace fs = std::filesystem;

Host* g_host = nullptr;

// ---- engine values -----------------------------------------------------------

template <class T>
struct Shared {
    int refs = 1;
    T items;
};
using DictBox = Shared<std::vector<std::pair<Value, Value>>>;
using ArrayBox = Shared<std::vector<Value>>;
using Strings = std::vector<std::string*>;

std::size_t typed_size(gdx::VariantType type) {
    switch (type) {
        case gdx::kBool: return 1;
        case gdx::kRect2:
        case gdx::kColor:
        case gdx::kPackedStringArray:
        case gdx::kPackedByteArray: return 16;
        default: return 8;
    }
}

// Typed engine values: construct, copy, destroy.
void typed_default(gdx::VariantType type, void* p) {
    std::memset(p, 0, typed_size(type));
    switch (type) {
        case gdx::kString:
        case gdx::kStringName: *static_cast<std::string**>(p) = new std::string(); break;
        case gdx::kDictionary: *static_cast<DictBox**>(p) = new DictBox(); break;
        case gdx::kArray: *static_cast<ArrayBox**>(p) = new ArrayBox(); break;
        case gdx::kPackedStringArray: *static_cast<Strings**>(p) = new Strings(); break;
        case gdx::kPackedByteArray: *static_cast<std::string**>(p) = new std::string(); break;
        default: break;
    }
}

void typed_copy(gdx::VariantType type, void* dst, const void* src) {
    switch (type) {
        case gdx::kString:
        case gdx::kStringName:
        case gdx::kPackedByteArray: *static_cast<std::string**>(dst) = new std::string(**static_cast<std::string* const*>(src)); break;
        case gdx::kDictionary: {
            auto* box = *static_cast<DictBox* const*>(src);
            ++box->refs;
            *static_cast<DictBox**>(dst) = box;
            break;
        }
        case gdx::kArray: {
            auto* box = *static_cast<ArrayBox* const*>(src);
            ++box->refs;
            *static_cast<ArrayBox**>(dst) = box;
            break;
        }
        case gdx::kPackedStringArray: {
            std::memset(dst, 0, 16);
            auto* copy = new Strings();
            for (const std::string* s : **static_cast<Strings* const*>(src)) copy->push_back(new std::string(*s));
            *static_cast<Strings**>(dst) = copy;
            break;
        }
        default: std::memcpy(dst, src, typed_size(type)); break;
    }
}

void typed_destroy(gdx::VariantType type, void* p) {
    switch (type) {
        case gdx::kString:
        case gdx::kStringName:
        case gdx::kPackedByteArray: delete *static_cast<std::string**>(p); break;
        case gdx::kDictionary: {
            auto* box = *static_cast<DictBox**>(p);
            if (--box->refs == 0) delete box;
            break;
        }
        case gdx::kArray: {
            auto* box = *static_cast<ArrayBox**>(p);
            if (--box->refs == 0) delete box;
            break;
        }
        case gdx::kPackedStringArray: {
            auto* strings = *static_cast<Strings**>(p);
            for (std::string* s : *strings) delete s;
            delete strings;
            break;
        }
        default: break;
    }
}

bool strict(gdx::VariantType from, gdx::VariantType to) {
    if (from == to) return true;
    auto is = [&](gdx::VariantType a, gdx::VariantType b) { return from == a && to == b; };
    return is(gdx::kInt, gdx::kFloat) || is(gdx::kFloat, gdx::kInt) || is(gdx::kBool, gdx::kInt) ||
           is(gdx::kInt, gdx::kBool) || is(gdx::kBool, gdx::kFloat) || is(gdx::kFloat, gdx::kBool) ||
           is(gdx::kString, gdx::kStringName) || is(gdx::kStringName, gdx::kString) || is(gdx::kNil, gdx::kObject);
}

}  // namespace

struct ValueOps {
    static void* payload(Value& v) { return v.data_; }
    static const void* payload(const Value& v) { return v.data_; }
    static void set_type(Value& v, gdx::VariantType t) { v.type_ = t; }
    static void* object_id_slot(Value& v) { return v.data_ + 8; }
};

// ---- Value -------------------------------------------------------------------

Value::Value(const Value& other) : type_(other.type_) {
    typed_copy(other.type(), data_, other.data_);
    if (type() == gdx::kObject) std::memcpy(data_ + 8, other.data_ + 8, 8);
}
Value::Value(Value&& other) noexcept : type_(other.type_) {
    std::memcpy(data_, other.data_, sizeof data_);
    other.type_ = 0;
    std::memset(other.data_, 0, sizeof other.data_);
}
Value& Value::operator=(Value other) noexcept {
    std::swap(type_, other.type_);
    std::swap(data_, other.data_);
    return *this;
}
Value::~Value() {
    if (type_ != gdx::kObject) typed_destroy(type(), data_);
}

namespace {
Value make(gdx::VariantType type, const void* typed) {
    Value v;
    ValueOps::set_type(v, type);
    typed_copy(type, ValueOps::payload(v), typed);
    return v;
}
}  // namespace

Value Value::boolean(bool b) {
    gdx::Boolean x = b;
    return make(gdx::kBool, &x);
}
Value Value::integer(std::int64_t i) { return make(gdx::kInt, &i); }
Value Value::real(double d) { return make(gdx::kFloat, &d); }
Value Value::string(std::string_view s) {
    std::string text(s);
    std::string* p = &text;
    return make(gdx::kString, &p);
}
Value Value::string_name(std::string_view s) {
    std::string text(s);
    std::string* p = &text;
    return make(gdx::kStringName, &p);
}
Value Value::vector2(float x, float y) {
    float f[2] = {x, y};
    return make(gdx::kVector2, f);
}
Value Value::rect2(float x, float y, float w, float h) {
    float f[4] = {x, y, w, h};
    return make(gdx::kRect2, f);
}
Value Value::color(float r, float g, float b, float a) {
    float f[4] = {r, g, b, a};
    return make(gdx::kColor, f);
}
Value Value::object(Object* o) {
    if (!o) return Value();
    Value v;
    v.type_ = gdx::kObject;
    std::memcpy(v.data_, &o, 8);
    std::memcpy(v.data_ + 8, &o->id, 8);
    return v;
}
Value Value::dictionary(std::vector<std::pair<Value, Value>> entries) {
    Value v;
    v.type_ = gdx::kDictionary;
    auto* box = new DictBox();
    box->items = std::move(entries);
    std::memcpy(v.data_, &box, 8);
    return v;
}
Value Value::array(std::vector<Value> items) {
    Value v;
    v.type_ = gdx::kArray;
    auto* box = new ArrayBox();
    box->items = std::move(items);
    std::memcpy(v.data_, &box, 8);
    return v;
}
Value Value::packed_strings(std::vector<std::string> items) {
    Value v;
    v.type_ = gdx::kPackedStringArray;
    auto* strings = new Strings();
    for (auto& s : items) strings->push_back(new std::string(std::move(s)));
    std::memcpy(v.data_, &strings, 8);
    return v;
}
Value Value::packed_bytes(std::string bytes) {
    Value v;
    v.type_ = gdx::kPackedByteArray;
    auto* p = new std::string(std::move(bytes));
    std::memcpy(v.data_, &p, 8);
    return v;
}

bool Value::as_bool() const {
    switch (type()) {
        case gdx::kBool: return data_[0] != 0;
        case gdx::kInt: return as_int() != 0;
        case gdx::kFloat: return as_real() != 0;
        default: return false;
    }
}
std::int64_t Value::as_int() const {
    if (type() == gdx::kInt) {
        std::int64_t i;
        std::memcpy(&i, data_, 8);
        return i;
    }
    if (type() == gdx::kFloat) return static_cast<std::int64_t>(as_real());
    if (type() == gdx::kBool) return data_[0];
    return 0;
}
double Value::as_real() const {
    if (type() == gdx::kFloat) {
        double d;
        std::memcpy(&d, data_, 8);
        return d;
    }
    if (type() == gdx::kInt || type() == gdx::kBool) return static_cast<double>(as_int());
    return 0;
}
std::string Value::as_string() const {
    if (type() == gdx::kString || type() == gdx::kStringName) return **reinterpret_cast<std::string* const*>(data_);
    return {};
}
std::vector<float> Value::as_floats() const {
    const std::size_t n = type() == gdx::kVector2 ? 2 : (type() == gdx::kRect2 || type() == gdx::kColor) ? 4 : 0;
    std::vector<float> out(n);
    std::memcpy(out.data(), data_, n * sizeof(float));
    return out;
}
Object* Value::as_object() const {
    if (type() != gdx::kObject) return nullptr;
    Object* o;
    std::uint64_t id;
    std::memcpy(&o, data_, 8);
    std::memcpy(&id, data_ + 8, 8);
    // A freed object reads as null, as the engine's object ids make it.
    return g_host && g_host->object(id) == o ? o : nullptr;
}
std::vector<std::pair<Value, Value>>* Value::as_dictionary() const {
    return type() == gdx::kDictionary ? &(*reinterpret_cast<DictBox* const*>(data_))->items : nullptr;
}
std::vector<Value>* Value::as_array() const {
    return type() == gdx::kArray ? &(*reinterpret_cast<ArrayBox* const*>(data_))->items : nullptr;
}
std::vector<std::string> Value::as_packed_strings() const {
    std::vector<std::string> out;
    if (type() == gdx::kPackedStringArray)
        for (const std::string* s : **reinterpret_cast<Strings* const*>(data_)) out.push_back(*s);
    return out;
}
std::string Value::as_packed_bytes() const {
    return type() == gdx::kPackedByteArray ? **reinterpret_cast<std::string* const*>(data_) : std::string();
}
std::string Value::describe() const {
    switch (type()) {
        case gdx::kNil: return "null";
        case gdx::kBool: return as_bool() ? "true" : "false";
        case gdx::kInt: return std::to_string(as_int());
        case gdx::kFloat: return std::to_string(as_real());
        case gdx::kString:
        case gdx::kStringName: return "\"" + as_string() + "\"";
        case gdx::kObject: return as_object() ? "<" + as_object()->class_name + ">" : "<freed>";
        default: return "<type " + std::to_string(type()) + ">";
    }
}

// ---- interface functions -----------------------------------------------------

namespace {

Value* V(void* p) { return static_cast<Value*>(p); }
const Value* V(const void* p) { return static_cast<const Value*>(p); }

void get_godot_version(gdx::GodotVersion* version) {
    static std::string text;
    text = std::to_string(g_host->options.major) + "." + std::to_string(g_host->options.minor) + ".stable.host";
    *version = {g_host->options.major, g_host->options.minor, 0, text.c_str()};
}

void print_error(const char* description, const char* function, const char* file, std::int32_t line, gdx::Boolean) {
    g_host->messages.push_back({true, description});
    std::fprintf(stderr, "ERROR: %s\n   at: %s (%s:%d)\n", description, function, file, line);
}
void print_warning(const char* description, const char* function, const char* file, std::int32_t line, gdx::Boolean) {
    g_host->messages.push_back({false, description});
    std::fprintf(stderr, "WARNING: %s\n   at: %s (%s:%d)\n", description, function, file, line);
}

std::string text_of(gdx::ConstStringNamePtr p) { return p ? **static_cast<std::string* const*>(p) : std::string(); }

PropertyRecord property_of(const gdx::PropertyInfo& info) {
    return {text_of(info.name), info.type, text_of(info.class_name), info.hint, text_of(info.hint_string), info.usage};
}

ClassRecord* class_named(const std::string& name) {
    for (auto& c : g_host->classes)
        if (c->name == name) return c.get();
    return nullptr;
}

void register_class(gdx::LibraryPtr, gdx::ConstStringNamePtr name, gdx::ConstStringNamePtr parent,
                    const gdx::ClassCreationInfo4* info) {
    auto record = std::make_unique<ClassRecord>();
    record->name = text_of(name);
    record->parent = text_of(parent);
    record->info = *info;
    g_host->classes.push_back(std::move(record));
}

void register_method(gdx::LibraryPtr, gdx::ConstStringNamePtr class_name, const gdx::MethodInfo* info) {
    ClassRecord* c = class_named(text_of(class_name));
    if (!c) return;
    MethodRecord m{text_of(info->name), info->flags, info->has_return_value != 0, std::nullopt, {}, {},
                   info->default_argument_count, info->method_userdata, info->call, info->ptrcall};
    if (info->return_value_info) m.result = property_of(*info->return_value_info);
    for (std::uint32_t i = 0; i < info->argument_count; ++i) {
        m.arguments.push_back(property_of(info->arguments_info[i]));
        m.metadata.push_back(info->arguments_metadata ? static_cast<std::uint32_t>(info->arguments_metadata[i]) : 0u);
    }
    c->order.push_back("method:" + m.name);
    c->method_index[m.name] = c->methods.size();
    c->methods.push_back(std::move(m));
}

void register_property(gdx::LibraryPtr, gdx::ConstStringNamePtr class_name, const gdx::PropertyInfo* info,
                       gdx::ConstStringNamePtr setter, gdx::ConstStringNamePtr getter) {
    ClassRecord* c = class_named(text_of(class_name));
    if (!c) return;
    c->order.push_back("property:" + text_of(info->name));
    c->properties.push_back({property_of(*info), {text_of(setter), text_of(getter)}});
}

void register_signal(gdx::LibraryPtr, gdx::ConstStringNamePtr class_name, gdx::ConstStringNamePtr signal,
                     const gdx::PropertyInfo* args, gdx::Int count) {
    ClassRecord* c = class_named(text_of(class_name));
    if (!c) return;
    std::vector<PropertyRecord> params;
    for (gdx::Int i = 0; i < count; ++i) params.push_back(property_of(args[i]));
    c->order.push_back("signal:" + text_of(signal));
    c->signals.push_back({text_of(signal), std::move(params)});
}

void unregister_class(gdx::LibraryPtr, gdx::ConstStringNamePtr class_name) {
    auto& list = g_host->classes;
    const std::string name = text_of(class_name);
    std::erase_if(list, [&](const auto& c) { return c->name == name; });
}

gdx::ObjectPtr construct_object(gdx::ConstStringNamePtr class_name) { return g_host->create(text_of(class_name)); }

void object_set_instance(gdx::ObjectPtr object, gdx::ConstStringNamePtr class_name, gdx::InstancePtr instance) {
    auto* o = static_cast<Object*>(object);
    o->extension = class_named(text_of(class_name));
    o->instance = instance;
}

gdx::ObjectId object_get_instance_id(gdx::ConstObjectPtr object) {
    return object ? static_cast<const Object*>(object)->id : 0;
}
gdx::ObjectPtr object_from_id(gdx::ObjectId id) { return g_host->object(id); }
gdx::ObjectPtr ref_get_object(gdx::ConstRefPtr ref) { return ref ? *static_cast<Object* const*>(ref) : nullptr; }

gdx::ObjectPtr global_get_singleton(gdx::ConstStringNamePtr name) {
    const std::string n = text_of(name);
    for (const char* known : {"ClassDB", "DisplayServer", "ProjectSettings"})
        if (n == known) return g_host->create("__singleton:" + n);
    return nullptr;
}

void variant_call(gdx::VariantPtr self, gdx::ConstStringNamePtr method, const gdx::ConstVariantPtr* args, gdx::Int count,
                  gdx::VariantPtr result, gdx::CallError* error) {
    std::vector<Value> values;
    for (gdx::Int i = 0; i < count; ++i) values.push_back(*V(args[i]));
    gdx::CallError e{};
    Value answer = g_host->invoke(*V(self), text_of(method), std::move(values), e);
    if (error) *error = e;
    new (result) Value(std::move(answer));
}

gdx::Boolean can_convert_strict(gdx::VariantType from, gdx::VariantType to) { return strict(from, to); }
void variant_new_copy(gdx::VariantPtr dst, gdx::ConstVariantPtr src) { new (dst) Value(*V(src)); }
void variant_destroy(gdx::VariantPtr self) { V(self)->~Value(); }
gdx::VariantType variant_get_type(gdx::ConstVariantPtr self) { return V(self)->type(); }

template <gdx::VariantType T>
void from_type(gdx::VariantPtr dst, gdx::TypePtr value) {
    if constexpr (T == gdx::kObject) {
        new (dst) Value(Value::object(*static_cast<Object**>(value)));
    } else {
        new (dst) Value(make(T, value));
    }
}

// Writes a variant's value as type T, converting as the strict table allows.
template <gdx::VariantType T>
void to_type(gdx::TypePtr dst, gdx::VariantPtr variant) {
    const Value& v = *V(variant);
    if constexpr (T == gdx::kObject) {
        *static_cast<Object**>(dst) = v.as_object();
    } else if constexpr (T == gdx::kBool) {
        *static_cast<gdx::Boolean*>(dst) = v.as_bool();
    } else if constexpr (T == gdx::kInt) {
        *static_cast<std::int64_t*>(dst) = v.as_int();
    } else if constexpr (T == gdx::kFloat) {
        *static_cast<double*>(dst) = v.as_real();
    } else if constexpr (T == gdx::kString || T == gdx::kStringName) {
        *static_cast<std::string**>(dst) = new std::string(v.as_string());
    } else {
        if (v.type() == T) typed_copy(T, dst, ValueOps::payload(const_cast<Value&>(v)));
        else typed_default(T, dst);
    }
}

gdx::VariantFromTypeFn get_from_type(gdx::VariantType type) {
    switch (type) {
        case gdx::kBool: return from_type<gdx::kBool>;
        case gdx::kInt: return from_type<gdx::kInt>;
        case gdx::kFloat: return from_type<gdx::kFloat>;
        case gdx::kString: return from_type<gdx::kString>;
        case gdx::kVector2: return from_type<gdx::kVector2>;
        case gdx::kRect2: return from_type<gdx::kRect2>;
        case gdx::kColor: return from_type<gdx::kColor>;
        case gdx::kStringName: return from_type<gdx::kStringName>;
        case gdx::kObject: return from_type<gdx::kObject>;
        case gdx::kDictionary: return from_type<gdx::kDictionary>;
        case gdx::kArray: return from_type<gdx::kArray>;
        case gdx::kPackedStringArray: return from_type<gdx::kPackedStringArray>;
        default: g_host->missing.insert("from_type:" + std::to_string(type)); return nullptr;
    }
}
gdx::TypeFromVariantFn get_to_type(gdx::VariantType type) {
    switch (type) {
        case gdx::kBool: return to_type<gdx::kBool>;
        case gdx::kInt: return to_type<gdx::kInt>;
        case gdx::kFloat: return to_type<gdx::kFloat>;
        case gdx::kString: return to_type<gdx::kString>;
        case gdx::kVector2: return to_type<gdx::kVector2>;
        case gdx::kRect2: return to_type<gdx::kRect2>;
        case gdx::kColor: return to_type<gdx::kColor>;
        case gdx::kStringName: return to_type<gdx::kStringName>;
        case gdx::kObject: return to_type<gdx::kObject>;
        case gdx::kDictionary: return to_type<gdx::kDictionary>;
        case gdx::kArray: return to_type<gdx::kArray>;
        case gdx::kPackedStringArray: return to_type<gdx::kPackedStringArray>;
        default: g_host->missing.insert("to_type:" + std::to_string(type)); return nullptr;
    }
}

// Constructor 0 makes the default value, constructor 1 copies one of the same type.
template <gdx::VariantType T>
void construct(gdx::TypePtr base, const gdx::ConstTypePtr* args) {
    if (args && args[0]) typed_copy(T, base, args[0]);
    else typed_default(T, base);
}
gdx::PtrConstructorFn get_constructor(gdx::VariantType type, std::int32_t index) {
    if (index > 1) {
        g_host->missing.insert("constructor:" + std::to_string(type) + ":" + std::to_string(index));
        return nullptr;
    }
    switch (type) {
        case gdx::kString: return construct<gdx::kString>;
        case gdx::kStringName: return construct<gdx::kStringName>;
        case gdx::kDictionary: return construct<gdx::kDictionary>;
        case gdx::kArray: return construct<gdx::kArray>;
        case gdx::kPackedStringArray: return construct<gdx::kPackedStringArray>;
        default: g_host->missing.insert("constructor:" + std::to_string(type)); return nullptr;
    }
}
template <gdx::VariantType T>
void destruct(gdx::TypePtr base) {
    typed_destroy(T, base);
}
gdx::PtrDestructorFn get_destructor(gdx::VariantType type) {
    switch (type) {
        case gdx::kString: return destruct<gdx::kString>;
        case gdx::kStringName: return destruct<gdx::kStringName>;
        case gdx::kDictionary: return destruct<gdx::kDictionary>;
        case gdx::kArray: return destruct<gdx::kArray>;
        case gdx::kPackedStringArray: return destruct<gdx::kPackedStringArray>;
        default: return nullptr;  // nothing to release
    }
}

gdx::Int string_new(gdx::StringPtr dst, const char* text, gdx::Int length) {
    *static_cast<std::string**>(dst) = new std::string(text, static_cast<std::size_t>(length));
    return 0;
}
gdx::Int string_to_utf8(gdx::ConstStringPtr self, char* out, gdx::Int max) {
    const std::string& s = **static_cast<std::string* const*>(self);
    if (out) std::memcpy(out, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(max)));
    return static_cast<gdx::Int>(s.size());
}
void string_name_new(gdx::StringNamePtr dst, const char* text, gdx::Int length) {
    *static_cast<std::string**>(dst) = new std::string(text, static_cast<std::size_t>(length));
}
gdx::VariantPtr array_index(gdx::TypePtr self, gdx::Int index) {
    auto& items = (*static_cast<ArrayBox**>(self))->items;
    return index >= 0 && index < static_cast<gdx::Int>(items.size()) ? &items[static_cast<std::size_t>(index)] : nullptr;
}
gdx::ConstStringPtr packed_string_index(gdx::ConstTypePtr self, gdx::Int index) {
    auto& items = **static_cast<Strings* const*>(self);
    return index >= 0 && index < static_cast<gdx::Int>(items.size()) ? &items[static_cast<std::size_t>(index)] : nullptr;
}

gdx::InterfaceFunction get_proc_address(const char* name) {
    static const std::map<std::string, gdx::InterfaceFunction> kFunctions = {
        {"get_godot_version", reinterpret_cast<gdx::InterfaceFunction>(&get_godot_version)},
        {"print_error", reinterpret_cast<gdx::InterfaceFunction>(&print_error)},
        {"print_warning", reinterpret_cast<gdx::InterfaceFunction>(&print_warning)},
        {"classdb_register_extension_class4", reinterpret_cast<gdx::InterfaceFunction>(&register_class)},
        {"classdb_register_extension_class_method", reinterpret_cast<gdx::InterfaceFunction>(&register_method)},
        {"classdb_register_extension_class_property", reinterpret_cast<gdx::InterfaceFunction>(&register_property)},
        {"classdb_register_extension_class_signal", reinterpret_cast<gdx::InterfaceFunction>(&register_signal)},
        {"classdb_unregister_extension_class", reinterpret_cast<gdx::InterfaceFunction>(&unregister_class)},
        {"classdb_construct_object2", reinterpret_cast<gdx::InterfaceFunction>(&construct_object)},
        {"object_set_instance", reinterpret_cast<gdx::InterfaceFunction>(&object_set_instance)},
        {"object_get_instance_id", reinterpret_cast<gdx::InterfaceFunction>(&object_get_instance_id)},
        {"object_get_instance_from_id", reinterpret_cast<gdx::InterfaceFunction>(&object_from_id)},
        {"ref_get_object", reinterpret_cast<gdx::InterfaceFunction>(&ref_get_object)},
        {"global_get_singleton", reinterpret_cast<gdx::InterfaceFunction>(&global_get_singleton)},
        {"variant_call", reinterpret_cast<gdx::InterfaceFunction>(&variant_call)},
        {"variant_can_convert_strict", reinterpret_cast<gdx::InterfaceFunction>(&can_convert_strict)},
        {"variant_new_copy", reinterpret_cast<gdx::InterfaceFunction>(&variant_new_copy)},
        {"variant_destroy", reinterpret_cast<gdx::InterfaceFunction>(&variant_destroy)},
        {"variant_get_type", reinterpret_cast<gdx::InterfaceFunction>(&variant_get_type)},
        {"get_variant_from_type_constructor", reinterpret_cast<gdx::InterfaceFunction>(&get_from_type)},
        {"get_variant_to_type_constructor", reinterpret_cast<gdx::InterfaceFunction>(&get_to_type)},
        {"variant_get_ptr_constructor", reinterpret_cast<gdx::InterfaceFunction>(&get_constructor)},
        {"variant_get_ptr_destructor", reinterpret_cast<gdx::InterfaceFunction>(&get_destructor)},
        {"string_new_with_utf8_chars_and_len2", reinterpret_cast<gdx::InterfaceFunction>(&string_new)},
        {"string_to_utf8_chars", reinterpret_cast<gdx::InterfaceFunction>(&string_to_utf8)},
        {"string_name_new_with_utf8_chars_and_len", reinterpret_cast<gdx::InterfaceFunction>(&string_name_new)},
        {"array_operator_index", reinterpret_cast<gdx::InterfaceFunction>(&array_index)},
        {"packed_string_array_operator_index_const", reinterpret_cast<gdx::InterfaceFunction>(&packed_string_index)},
    };
    auto it = kFunctions.find(name);
    if (it == kFunctions.end()) {
        g_host->missing.insert(name);
        return nullptr;
    }
    return it->second;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// res:// and user:// as the engine's file layer takes them: backslashes
// are separators too, and ".." is left for the file system to resolve.
std::string globalize(const HostOptions& options, std::string path) {
    for (auto& c : path)
        if (c == '\\') c = '/';
    if (path.starts_with("res://")) return (options.res_folder / path.substr(6)).string();
    if (path.starts_with("user://")) return (options.user_folder / path.substr(7)).string();
    return path;
}

std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace

const MethodRecord* ClassRecord::method(std::string_view n) const {
    auto it = method_index.find(n);
    return it == method_index.end() ? nullptr : &methods[it->second];
}
const std::vector<PropertyRecord>* ClassRecord::signal(std::string_view n) const {
    for (const auto& [name, params] : signals)
        if (name == n) return &params;
    return nullptr;
}

// ---- Host --------------------------------------------------------------------

Host* Host::current() { return g_host; }

Host::Host(HostOptions o) : options(std::move(o)) {
    g_host = this;
    root_ = create("Window");
    root_->window_id = next_window_id_++;
    root_->inside_tree = true;
    root_->ready = true;
    root_->width = static_cast<float>(options.window_width);
    root_->height = static_cast<float>(options.window_height);
    if (options.display_name == "X11" && std::getenv("DISPLAY")) {
        display_ = XOpenDisplay(nullptr);
        if (display_) root_->x_window = make_x_window(options.window_width, options.window_height);
    }
}

Host::~Host() {
    deinitialize();
    objects_.clear();
    if (display_) XCloseDisplay(display_);
    // The library stays loaded, as the engine keeps an extension for the
    // process's life: GTK cannot be unloaded once started.
    g_host = nullptr;
}

unsigned long Host::make_x_window(int width, int height) {
    const int screen = DefaultScreen(display_);
    Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(display_, screen), 0x203040);
    XSelectInput(display_, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                     StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
}

std::expected<bool, std::string> Host::load(const fs::path& description) {
    std::ifstream in(description);
    if (!in) return std::unexpected("cannot read " + description.string());
    std::string line, section, entry, library;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.starts_with("[")) {
            section = line;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (section == "[configuration]" && key == "entry_symbol") entry = value;
        if (section == "[libraries]" && key == "linux.x86_64") library = value;
    }
    if (entry.empty() || library.empty()) return std::unexpected("no entry_symbol or linux.x86_64 library");
    if (!library.starts_with("res://") && !fs::path(library).is_absolute())
        library = (description.parent_path() / library).string();
    library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) return std::unexpected(std::string("dlopen: ") + dlerror());
    auto fn = reinterpret_cast<gdx::EntryFn>(dlsym(library_, entry.c_str()));
    if (!fn) return std::unexpected("no symbol " + entry);
    return fn(&get_proc_address, this, &init) != 0;
}

void Host::initialize(bool editor) {
    if (!init.initialize) return;
    const int top = editor ? gdx::kLevelEditor : gdx::kLevelScene;
    for (int level = static_cast<int>(init.minimum_level); level <= top; ++level) {
        init.initialize(init.userdata, static_cast<gdx::InitLevel>(level));
        level_ = level;
    }
}

void Host::deinitialize() {
    if (!init.deinitialize || level_ < 0) return;
    // Nodes go before their class.
    std::vector<Object*> extension_objects;
    for (auto& [id, o] : objects_)
        if (o->extension) extension_objects.push_back(o.get());
    for (Object* o : extension_objects)
        if (object(o->id)) free(o);
    for (int level = level_; level >= 0; --level)
        init.deinitialize(init.userdata, static_cast<gdx::InitLevel>(level));
    level_ = -1;
}

const ClassRecord* Host::find_class(std::string_view name) const {
    for (const auto& c : classes)
        if (c->name == name) return c.get();
    return nullptr;
}

gdx::VirtualCallFn Host::lookup_virtual(const ClassRecord& cls, std::string_view name, std::uint32_t hash) const {
    std::string text(name);
    std::string* p = &text;
    return cls.info.get_virtual_func ? cls.info.get_virtual_func(cls.info.class_userdata, &p, hash) : nullptr;
}

Object* Host::create(std::string_view class_name) {
    auto o = std::make_unique<Object>();
    o->id = next_id_++;
    o->class_name = std::string(class_name);
    Object* raw = o.get();
    objects_[raw->id] = std::move(o);
    if (class_name == "__singleton:ClassDB") {
        if (classdb_) {
            objects_.erase(raw->id);
            return classdb_;
        }
        classdb_ = raw;
    } else if (class_name == "__singleton:DisplayServer") {
        if (display_server_) {
            objects_.erase(raw->id);
            return display_server_;
        }
        display_server_ = raw;
    } else if (class_name == "__singleton:ProjectSettings") {
        if (project_settings_) {
            objects_.erase(raw->id);
            return project_settings_;
        }
        project_settings_ = raw;
    }
    return raw;
}

Object* Host::control() { return create("Control"); }

Object* Host::instantiate(std::string_view class_name) {
    const ClassRecord* cls = find_class(class_name);
    if (!cls || !cls->info.create_instance_func) return nullptr;
    return static_cast<Object*>(cls->info.create_instance_func(cls->info.class_userdata, 1));
}

Object* Host::add_window(int width, int height) {
    Object* w = create("Window");
    w->window_id = next_window_id_++;
    w->width = static_cast<float>(width);
    w->height = static_cast<float>(height);
    if (display_) w->x_window = make_x_window(width, height);
    add_child(root_, w);
    return w;
}

Object* Host::object(std::uint64_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
}

void Host::add_child(Object* parent, Object* child) {
    child->parent = parent;
    parent->children.push_back(child);
    if (parent->inside_tree) enter_tree(child);
}

void Host::enter_tree(Object* node) {
    node->inside_tree = true;
    call_virtual(node, "_enter_tree", nullptr);
    for (Object* c : std::vector<Object*>(node->children)) enter_tree(c);
    if (!node->ready && node->inside_tree) {
        node->ready = true;
        call_virtual(node, "_ready", nullptr);
    }
}

void Host::exit_tree(Object* node) {
    for (Object* c : std::vector<Object*>(node->children)) exit_tree(c);
    call_virtual(node, "_exit_tree", nullptr);
    node->inside_tree = false;
}

void Host::remove_child(Object* child) {
    if (!child->parent) return;
    if (child->inside_tree) exit_tree(child);
    std::erase(child->parent->children, child);
    child->parent = nullptr;
}

void Host::notify(Object* node, std::int32_t what) {
    if (node->extension && node->extension->info.notification_func)
        node->extension->info.notification_func(node->instance, what, 0);
}

void Host::set_rect(Object* node, float x, float y, float w, float h) {
    const bool moved = x != node->x || y != node->y;
    const bool resized = w != node->width || h != node->height;
    node->x = x;
    node->y = y;
    node->width = w;
    node->height = h;
    if (!node->inside_tree) return;
    if (resized) notify(node, 40);
    if (moved) {
        std::function<void(Object*)> transform = [&](Object* n) {
            if (n->notify_transform) notify(n, 2000);
            for (Object* c : n->children) transform(c);
        };
        transform(node);
    }
}

void Host::set_visible(Object* node, bool visible) {
    if (node->visible == visible) return;
    node->visible = visible;
    if (!node->inside_tree) return;
    std::function<void(Object*)> changed = [&](Object* n) {
        notify(n, 31);
        for (Object* c : n->children)
            if (c->visible) changed(c);
    };
    changed(node);
}

void Host::free(Object* o) {
    if (!object(o->id)) return;
    if (o->parent) remove_child(o);
    for (Object* c : std::vector<Object*>(o->children)) free(c);
    if (o->extension && o->extension->info.free_instance_func)
        o->extension->info.free_instance_func(o->extension->info.class_userdata, o->instance);
    objects_.erase(o->id);
}

void Host::call_virtual(Object* node, std::string_view name, const gdx::ConstTypePtr* args) {
    if (!node->extension) return;
    static const std::map<std::string, std::uint32_t, std::less<>> kHashes = {
        {"_ready", 3218959716u}, {"_enter_tree", 3218959716u}, {"_exit_tree", 3218959716u},
        {"_process", 373806689u}, {"_input", 3754044979u}};
    auto hash = kHashes.find(name);
    if (hash == kHashes.end()) return;
    if (auto fn = lookup_virtual(*node->extension, name, hash->second)) fn(node->instance, args, nullptr);
}

bool Host::visible_in_tree(const Object* node) const {
    for (const Object* n = node; n; n = n->parent) {
        if (!n->visible) return false;
        if (n->class_name == "Window") break;
    }
    return true;
}

void Host::global_origin(const Object* node, float& x, float& y) const {
    x = y = 0;
    for (const Object* n = node; n && n->class_name != "Window"; n = n->parent) {
        x += n->x;
        y += n->y;
    }
}

Object* Host::window_of(const Object* node) const {
    if (!node->inside_tree) return nullptr;
    for (const Object* n = node->parent; n; n = n->parent)
        if (n->class_name == "Window") return const_cast<Object*>(n);
    return nullptr;
}

Host::CallAnswer Host::call(Object* o, std::string_view method, std::vector<Value> args) {
    CallAnswer answer{{}, {}};
    const MethodRecord* m = o->extension ? o->extension->method(method) : nullptr;
    if (!m) {
        answer.error.error = gdx::kCallInvalidMethod;
        return answer;
    }
    std::vector<gdx::ConstVariantPtr> pointers;
    for (auto& a : args) pointers.push_back(a.raw());
    m->call(m->userdata, o->instance, pointers.data(), static_cast<gdx::Int>(pointers.size()), answer.result.raw(),
            &answer.error);
    return answer;
}

void Host::ptrcall(Object* o, std::string_view method, const std::vector<const void*>& args, void* result) {
    const MethodRecord* m = o->extension ? o->extension->method(method) : nullptr;
    if (!m) {
        missing.insert("method:" + std::string(method));
        return;
    }
    m->ptrcall(m->userdata, o->instance, args.data(), result);
}

Host::Owned::Owned(gdx::VariantType t) : type(t) { typed_default(t, bytes); }
Host::Owned::~Owned() { typed_destroy(type, bytes); }
Value Host::Owned::value() const { return make(type, bytes); }
std::unique_ptr<Host::Owned> Host::owned(const Value& v) {
    auto out = std::make_unique<Owned>(v.type());
    typed_destroy(v.type(), out->bytes);
    typed_copy(v.type(), out->bytes, ValueOps::payload(const_cast<Value&>(v)));
    return out;
}

void Host::frame() {
    while (display_ && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        auto is_engine_window = [&](Window w) {
            for (auto& [id, o] : objects_)
                if (o->x_window == w) return true;
            return false;
        };
        switch (event.type) {
            case KeyPress:
                if (is_engine_window(event.xkey.window)) window_keys.push_back(event.xkey.keycode);
                break;
            case ButtonPress:
            case ButtonRelease:
                if (is_engine_window(event.xbutton.window)) {
                    mouse_x = static_cast<float>(event.xbutton.x);
                    mouse_y = static_cast<float>(event.xbutton.y);
                    input(mouse_button_event(static_cast<int>(event.xbutton.button), event.type == ButtonPress, mouse_x, mouse_y));
                }
                break;
            case MotionNotify:
                mouse_x = static_cast<float>(event.xmotion.x);
                mouse_y = static_cast<float>(event.xmotion.y);
                break;
            default: break;
        }
    }
    std::vector<std::uint64_t> nodes;
    for (auto& [id, o] : objects_)
        if (o->extension && o->inside_tree) nodes.push_back(id);
    double delta = 1.0 / 60.0;
    const gdx::ConstTypePtr args[] = {&delta};
    for (std::uint64_t id : nodes)
        if (Object* o = object(id)) call_virtual(o, "_process", args);
    idle();
}

void Host::idle() {
    auto queued = std::move(deferred_);
    deferred_.clear();
    for (auto& [id, args] : queued) {
        Object* o = object(id);
        if (!o || args.empty()) continue;
        Value self = Value::object(o);
        const std::string method = args[0].as_string();
        std::vector<Value> rest(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
        gdx::CallError error{};
        invoke(self, method, std::move(rest), error);
    }
}

Value Host::mouse_button_event(int index, bool pressed, float x, float y) {
    Object* e = create("InputEventMouseButton");
    e->props["button_index"] = Value::integer(index);
    e->props["pressed"] = Value::boolean(pressed);
    e->props["position"] = Value::vector2(x, y);
    return Value::object(e);
}

void Host::input(const Value& event) {
    Object* e = event.as_object();
    std::vector<std::uint64_t> nodes;
    for (auto& [id, o] : objects_)
        if (o->extension && o->inside_tree) nodes.push_back(id);
    const gdx::ConstTypePtr args[] = {&e};
    for (std::uint64_t id : nodes)
        if (Object* o = object(id)) call_virtual(o, "_input", args);
}

Value Host::invoke(Value& self, std::string_view method, std::vector<Value> args, gdx::CallError& error) {
    error = {};
    auto bad = [&](gdx::CallErrorType type) {
        error.error = type;
        return Value();
    };
    switch (self.type()) {
        case gdx::kObject: {
            Object* o = self.as_object();
            if (!o) return bad(gdx::kCallInstanceIsNull);
            return object_method(o, method, args, error);
        }
        case gdx::kDictionary: {
            auto* d = self.as_dictionary();
            if (method == "size") return Value::integer(static_cast<std::int64_t>(d->size()));
            std::vector<Value> out;
            for (auto& [k, v] : *d) out.push_back(method == "keys" ? k : v);
            if (method == "keys" || method == "values") return Value::array(std::move(out));
            return bad(gdx::kCallInvalidMethod);
        }
        case gdx::kArray:
            if (method == "size") return Value::integer(static_cast<std::int64_t>(self.as_array()->size()));
            return bad(gdx::kCallInvalidMethod);
        case gdx::kPackedStringArray:
            if (method == "size") return Value::integer(static_cast<std::int64_t>(self.as_packed_strings().size()));
            return bad(gdx::kCallInvalidMethod);
        case gdx::kPackedByteArray:
            if (method == "hex_encode") return Value::string(hex(self.as_packed_bytes()));
            if (method == "size") return Value::integer(static_cast<std::int64_t>(self.as_packed_bytes().size()));
            return bad(gdx::kCallInvalidMethod);
        default: return bad(gdx::kCallInvalidMethod);
    }
}

Value Host::object_method(Object* o, std::string_view method, std::vector<Value>& args, gdx::CallError& error) {
    auto bad = [&](gdx::CallErrorType type) {
        error.error = type;
        return Value();
    };
    auto arg = [&](std::size_t i) -> const Value& {
        static const Value kNil;
        return i < args.size() ? args[i] : kNil;
    };
    // Methods of the extension's own class.
    if (o->extension) {
        if (const MethodRecord* m = o->extension->method(method)) {
            std::vector<gdx::ConstVariantPtr> pointers;
            for (auto& a : args) pointers.push_back(a.raw());
            Value result;
            m->call(m->userdata, o->instance, pointers.data(), static_cast<gdx::Int>(pointers.size()), result.raw(), &error);
            return result;
        }
    }
    if (method == "call_deferred") {
        if (args.empty()) return bad(gdx::kCallTooFewArguments);
        deferred_log.push_back(arg(0));
        deferred_.push_back({o->id, std::move(args)});
        return {};
    }
    if (method == "emit_signal") {
        const std::string signal = arg(0).as_string();
        if (!o->extension || !o->extension->signal(signal)) {
            messages.push_back({true, "host: emit_signal of an undeclared signal " + signal});
            return bad(gdx::kCallInvalidArgument);
        }
        emitted.push_back({o->id, signal, std::vector<Value>(args.begin() + 1, args.end())});
        return {};
    }
    if (method == "is_class") {
        const std::string c = arg(0).as_string();
        return Value::boolean(c == o->class_name || c == "Object" || (c == "InputEvent" && o->class_name.starts_with("InputEvent")) ||
                              (o->class_name == "Control" && (c == "CanvasItem" || c == "Node")) ||
                              (o->extension && c == o->extension->name));
    }
    if (method == "set_notify_transform") {
        o->notify_transform = arg(0).as_bool();
        return {};
    }
    if (o->class_name == "Control") {
        float gx, gy;
        global_origin(o, gx, gy);
        if (method == "get_window") return Value::object(window_of(o));
        if (method == "get_viewport") return Value::object(window_of(o));
        if (method == "is_inside_tree") return Value::boolean(o->inside_tree);
        if (method == "is_visible_in_tree") return Value::boolean(o->inside_tree && visible_in_tree(o));
        if (method == "get_global_rect") return Value::rect2(gx, gy, o->width, o->height);
        if (method == "get_global_position") return Value::vector2(gx, gy);
        if (method == "get_global_mouse_position") return Value::vector2(mouse_x, mouse_y);
    }
    if (o->class_name == "Window") {
        if (method == "get_window_id") return Value::integer(o->window_id);
        if (method == "push_input") {
            o->pushed_input.push_back(arg(0));
            return {};
        }
    }
    if (o == display_server_) {
        if (method == "get_name") return Value::string(options.display_name);
        if (method == "window_get_native_handle") {
            if (options.no_native_handles) return Value::integer(0);
            const std::int64_t type = arg(0).as_int(), id = arg(1).as_int();
            if (type == 0) return Value::integer(reinterpret_cast<std::int64_t>(display_));
            for (auto& [oid, w] : objects_)
                if (w->class_name == "Window" && w->window_id == id) return Value::integer(static_cast<std::int64_t>(w->x_window));
            return Value::integer(0);
        }
    }
    if (o == project_settings_ && method == "globalize_path") return Value::string(globalize(options, arg(0).as_string()));
    if (o == classdb_) {
        if (method == "instantiate") return Value::object(create(arg(0).as_string()));
        if (method == "class_call_static" && arg(0).as_string() == "FileAccess") {
            const std::string path = globalize(options, arg(2).as_string());
            std::error_code ec;
            if (arg(1).as_string() == "file_exists") return Value::boolean(fs::is_regular_file(path, ec));
            if (arg(1).as_string() == "open") {
                std::ifstream in(path, std::ios::binary);
                if (!in || !fs::is_regular_file(path, ec)) return {};
                Object* file = create("FileAccess");
                std::stringstream bytes;
                bytes << in.rdbuf();
                file->file_bytes = bytes.str();
                file->file_open = true;
                return Value::object(file);
            }
        }
    }
    if (o->class_name == "FileAccess") {
        if (method == "get_length") return Value::integer(static_cast<std::int64_t>(o->file_bytes.size()));
        if (method == "seek") {
            o->file_position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, arg(0).as_int()));
            return {};
        }
        if (method == "get_buffer") {
            const std::int64_t n = arg(0).as_int();
            if (n < 0) {
                messages.push_back({true, "host: get_buffer with a negative length"});
                return Value::packed_bytes("");
            }
            if (o->file_position >= o->file_bytes.size()) return Value::packed_bytes("");
            return Value::packed_bytes(o->file_bytes.substr(o->file_position, static_cast<std::size_t>(n)));
        }
        if (method == "close") {
            o->file_open = false;
            return {};
        }
    }
    if (o->class_name.starts_with("InputEvent")) {
        if (method.starts_with("set_")) {
            o->props[std::string(method.substr(4))] = arg(0);
            return {};
        }
        if (method == "is_pressed") return o->props.contains("pressed") ? o->props["pressed"] : Value::boolean(false);
        if (method.starts_with("get_")) return o->props[std::string(method.substr(4))];
    }
    messages.push_back({true, "host: no method " + std::string(method) + " on " + o->class_name});
    return bad(gdx::kCallInvalidMethod);
}

}  // namespace zembrook::gdhost
