#pragma once
// A stand-in for the Godot engine as the host of an engine extension: it
// reads a .gdextension file, loads the library, offers the interface
// functions the webview extension uses, and plays the engine classes it
// calls (a Control tree in windows, DisplayServer, ProjectSettings, ClassDB,
// FileAccess over a folder, input events). Contract: README.md beside it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/interface.hpp"

// Xlib stays out of this header: its macros (Bool, None, Status) break other headers.
struct _XDisplay;

namespace zembrook::gdhost {

namespace gdx = zembrook::webview::gdx;

struct Object;

// An engine Variant as this host lays it out (24 bytes: type, then payload).
class Value {
public:
    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value other) noexcept;
    ~Value();

    static Value boolean(bool v);
    static Value integer(std::int64_t v);
    static Value real(double v);
    static Value string(std::string_view v);
    static Value string_name(std::string_view v);
    static Value vector2(float x, float y);
    static Value rect2(float x, float y, float w, float h);
    static Value color(float r, float g, float b, float a);
    static Value object(Object* o);
    static Value dictionary(std::vector<std::pair<Value, Value>> entries = {});
    static Value array(std::vector<Value> items = {});
    static Value packed_strings(std::vector<std::string> items = {});
    static Value packed_bytes(std::string bytes);

    gdx::VariantType type() const { return static_cast<gdx::VariantType>(type_); }
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_real() const;
    std::string as_string() const;  // String and StringName
    std::vector<float> as_floats() const;  // Vector2, Rect2, Color
    Object* as_object() const;
    std::vector<std::pair<Value, Value>>* as_dictionary() const;  // shared
    std::vector<Value>* as_array() const;                         // shared
    std::vector<std::string> as_packed_strings() const;
    std::string as_packed_bytes() const;
    std::string describe() const;

    void* raw() { return this; }
    const void* raw() const { return this; }

private:
    friend struct ValueOps;
    std::uint32_t type_ = 0;
    std::uint32_t pad_ = 0;
    alignas(8) unsigned char data_[16]{};
};
static_assert(sizeof(Value) == gdx::kVariantSize);

struct PropertyRecord {
    std::string name;
    gdx::VariantType type;
    std::string class_name;
    std::uint32_t hint;
    std::string hint_string;
    std::uint32_t usage;
    bool operator==(const PropertyRecord&) const = default;
};

struct MethodRecord {
    std::string name;
    std::uint32_t flags;
    bool has_return;
    std::optional<PropertyRecord> result;
    std::vector<PropertyRecord> arguments;
    std::vector<std::uint32_t> metadata;
    std::uint32_t default_argument_count;
    void* userdata;
    gdx::MethodCallFn call;
    gdx::MethodPtrCallFn ptrcall;
};

struct ClassRecord {
    std::string name;
    std::string parent;
    gdx::ClassCreationInfo4 info;
    std::vector<std::string> order;  // "method:x", "property:x", "signal:x" as registered
    std::vector<MethodRecord> methods;
    std::vector<std::pair<PropertyRecord, std::pair<std::string, std::string>>> properties;  // setter, getter
    std::vector<std::pair<std::string, std::vector<PropertyRecord>>> signals;
    std::map<std::string, std::size_t, std::less<>> method_index;
    const MethodRecord* method(std::string_view name) const;
    const std::vector<PropertyRecord>* signal(std::string_view name) const;
};

struct Emitted {
    std::uint64_t object;
    std::string signal;
    std::vector<Value> args;
};

struct Message {
    bool error;
    std::string text;
};

// An engine object of this host.
struct Object {
    std::uint64_t id = 0;
    std::string class_name;  // the engine class (Control, Window, InputEventKey, ...)
    const ClassRecord* extension = nullptr;
    void* instance = nullptr;
    // Control and Window
    float x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
    bool inside_tree = false;
    bool ready = false;
    bool notify_transform = false;
    Object* parent = nullptr;
    std::vector<Object*> children;
    // Window
    std::int32_t window_id = -1;
    unsigned long x_window = 0;  // the X11 window of an engine Window
    std::vector<Value> pushed_input;  // events given to push_input
    // input events and other plain objects
    std::map<std::string, Value> props;
    // FileAccess
    std::string file_bytes;
    std::uint64_t file_position = 0;
    bool file_open = false;
};

struct HostOptions {
    std::uint32_t major = 4, minor = 4;
    std::string display_name = "X11";  // or "headless"
    bool no_native_handles = false;    // window_get_native_handle answers 0
    std::filesystem::path res_folder;  // res://
    std::filesystem::path user_folder; // user://
    int window_width = 800, window_height = 600;
};

class Host {
public:
    explicit Host(HostOptions options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Reads `entry_symbol` and the linux.x86_64 library of a description
    // file, loads the library and calls its entry; the entry's answer.
    std::expected<bool, std::string> load(const std::filesystem::path& description);
    // Initializes the levels from the library's minimum up to Scene (and Editor).
    void initialize(bool editor = false);
    void deinitialize();

    const ClassRecord* find_class(std::string_view name) const;
    // The extension's virtual for a name and hash, as the engine asks for it.
    gdx::VirtualCallFn lookup_virtual(const ClassRecord& cls, std::string_view name, std::uint32_t hash) const;

    Object* root() { return root_; }
    // A second engine window (its own X window), a child of the root.
    Object* add_window(int width, int height);
    Object* create(std::string_view class_name);
    Object* control();  // a plain Control
    // A node of an extension class, made by the extension's create callback.
    Object* instantiate(std::string_view class_name);
    void add_child(Object* parent, Object* child);
    void remove_child(Object* child);
    void set_rect(Object* control, float x, float y, float w, float h);
    void set_visible(Object* control, bool visible);
    void notify(Object* node, std::int32_t what);
    void free(Object* object);
    Object* object(std::uint64_t id) const;

    // Calls a method through the extension's Variant form.
    struct CallAnswer {
        Value result;
        gdx::CallError error;
    };
    CallAnswer call(Object* object, std::string_view method, std::vector<Value> args = {});
    // Calls through the pointer form; `args` point to engine values of the
    // declared types, `result` to a constructed value of the result's type.
    void ptrcall(Object* object, std::string_view method, const std::vector<const void*>& args, void* result);
    // Engine values for pointer calls.
    struct Owned {
        gdx::VariantType type;
        alignas(8) unsigned char bytes[16]{};
        Owned(gdx::VariantType t);
        ~Owned();
        Owned(const Owned&) = delete;
        Value value() const;
    };
    std::unique_ptr<Owned> owned(const Value& v);

    // One frame: X events, `_process` of every extension node in a tree, idle.
    void frame();
    // Runs the deferred calls queued so far.
    void idle();
    // Feeds an input event to `_input` of every extension node in a tree.
    void input(const Value& event);
    Value mouse_button_event(int index, bool pressed, float x, float y);
    float mouse_x = 0, mouse_y = 0;

    _XDisplay* display() const { return display_; }
    std::vector<Emitted> emitted;          // signals emitted (after idle)
    std::vector<Message> messages;         // print_error / print_warning
    std::set<std::string> missing;         // interface functions asked for and not offered
    std::vector<unsigned int> window_keys; // X key presses that reached an engine window
    std::vector<Value> deferred_log;       // every deferred call, when queued (for the tests)
    std::size_t deferred_pending() const { return deferred_.size(); }
    void* library() const { return library_; }

    // The engine side, used by the interface functions.
    static Host* current();
    Value invoke(Value& self, std::string_view method, std::vector<Value> args, gdx::CallError& error);

    std::vector<std::unique_ptr<ClassRecord>> classes;
    gdx::Initialization init{};
    HostOptions options;

private:
    void enter_tree(Object* node);
    void exit_tree(Object* node);
    void call_virtual(Object* node, std::string_view name, const gdx::ConstTypePtr* args);
    Value object_method(Object* self, std::string_view method, std::vector<Value>& args, gdx::CallError& error);
    bool visible_in_tree(const Object* node) const;
    void global_origin(const Object* node, float& x, float& y) const;
    Object* window_of(const Object* node) const;
    unsigned long make_x_window(int width, int height);

    std::map<std::uint64_t, std::unique_ptr<Object>> objects_;
    std::uint64_t next_id_ = 1000;
    std::int32_t next_window_id_ = 0;
    Object* root_ = nullptr;
    Object* classdb_ = nullptr;
    Object* display_server_ = nullptr;
    Object* project_settings_ = nullptr;
    std::vector<std::pair<std::uint64_t, std::vector<Value>>> deferred_;
    _XDisplay* display_ = nullptr;
    void* library_ = nullptr;
    int level_ = -1;
};

}  // namespace zembrook::gdhost
