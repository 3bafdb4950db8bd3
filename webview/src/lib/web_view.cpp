// The engine class `WebView`: its record, callbacks, properties, methods and
// signals. Everything runs on the engine's main thread; a node's record is
// taken exclusively by notifications, virtual callbacks and non-const
// methods, shared by const methods, and handed back around every call into
// the page view so that what the view sets off may call into the node.

#include "lib/web_view.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/binding.hpp"
#include "engine/text.hpp"
#include "lib/page_rules.hpp"
#include "lib/page_view.hpp"

namespace zembrook::webview {
namespace {

using engine::Variant;

constexpr std::string_view kClass = "WebView";
constexpr std::int64_t kPumpBudgetUs = 8000;   // GTK work per frame step
constexpr auto kProcessFailureSpacing = std::chrono::seconds(10);
constexpr std::int32_t kCallErrorCode = 1337;

// ---- properties --------------------------------------------------------------

enum Property : int {
    kUrl, kHtml, kDataDirectory, kTransparent, kBackgroundColor, kDevtools, kHeaders, kUserAgent, kZoomHotkeys,
    kClipboard, kIncognito, kFocusedWhenCreated, kForwardInputEvents, kAutoplay, kAdditionalBrowserArgs,
    kBrowserAcceleratorKeys, kInitializationScripts, kPropertyCount
};

struct PropertyDef {
    const char* name;
    gdx::VariantType type;
    Variant (*make_default)();
};

const PropertyDef kProperties[kPropertyCount] = {
    {"url", gdx::kString, [] { return Variant::of_string(""); }},
    {"html", gdx::kString, [] { return Variant::of_string(""); }},
    {"data_directory", gdx::kString, [] { return Variant::of_string("user://"); }},
    {"transparent", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"background_color", gdx::kColor, [] { return Variant::of_color({1, 1, 1, 1}); }},
    {"devtools", gdx::kBool, [] { return Variant::of_bool(true); }},
    {"headers", gdx::kDictionary, [] { return Variant::default_of(gdx::kDictionary); }},
    {"user_agent", gdx::kString, [] { return Variant::of_string(""); }},
    {"zoom_hotkeys", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"clipboard", gdx::kBool, [] { return Variant::of_bool(true); }},
    {"incognito", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"focused_when_created", gdx::kBool, [] { return Variant::of_bool(true); }},
    {"forward_input_events", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"autoplay", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"additional_browser_args", gdx::kString, [] { return Variant::of_string(""); }},
    {"browser_accelerator_keys", gdx::kBool, [] { return Variant::of_bool(false); }},
    {"initialization_scripts", gdx::kPackedStringArray, [] { return Variant::default_of(gdx::kPackedStringArray); }},
};

// ---- the record --------------------------------------------------------------

// What the page handlers of one view share: the node, found by its instance
// id so a freed node's messages are dropped, and the view's held buttons.
struct NodeHandle {
    std::mutex lock;  // held while a handler works on one message or load event
    gdx::ObjectId id = 0;
    bool forward_input = false;
    std::uint64_t held_mask = 0;  // buttons the page reported pressed, per view
};

struct Record {
    Variant properties[kPropertyCount];
    std::shared_ptr<PageView> page_view;
    std::string failure_text;
    std::shared_ptr<std::atomic<std::uint8_t>> recovery_request = std::make_shared<std::atomic<std::uint8_t>>(0);
    std::int32_t host_window_id = 0;
    std::optional<Placement> last_placement;
    std::optional<bool> last_visibility;
    std::shared_ptr<NodeHandle> node_handle;
    std::chrono::steady_clock::time_point last_process_failure{};
    bool process_failed_before = false;
    std::uint64_t set_bounds_calls = 0;
    std::uint64_t set_visible_calls = 0;
};

struct Node {
    gdx::ObjectPtr object = nullptr;
    gdx::ObjectId id = 0;
    int readers = 0;
    bool writer = false;
    bool freed = false;
    Record record;
};

// The engine's instance pointer: one owning reference to the node, so a
// running call keeps what it uses alive even if the engine frees the node.
struct Instance {
    std::shared_ptr<Node> node;
};

// Nodes by instance id, for the test hooks.
std::map<gdx::ObjectId, std::weak_ptr<Node>>& nodes_by_id() {
    static auto* nodes = new std::map<gdx::ObjectId, std::weak_ptr<Node>>();
    return *nodes;
}

// Access to one node's record for the length of a callback or method.
class Access {
public:
    Access(gdx::InstancePtr instance, bool exclusive, std::string_view what) : exclusive_(exclusive) {
        if (!engine::on_main_thread()) {
            engine::print_error(cat(kClass, ".", what, " was called off the engine's main thread"));
            return;
        }
        if (!instance) {
            engine::print_error(cat(kClass, ".", what, " was called without an instance"));
            return;
        }
        node_ = static_cast<Instance*>(instance)->node;
        if (node_->freed || node_->writer || (exclusive && node_->readers > 0)) {
            engine::print_error(cat(kClass, ".", what, ": the node is already in use by another call"));
            node_.reset();
            return;
        }
        if (exclusive) node_->writer = true;
        else ++node_->readers;
    }
    ~Access() {
        if (!node_) return;
        if (exclusive_) node_->writer = false;
        else --node_->readers;
    }
    explicit operator bool() const { return node_ != nullptr; }
    Node& node() { return *node_; }
    Record& record() { return node_->record; }

    // Runs `work` with the record handed back for re-entrant calls; false
    // when the node was freed meanwhile, and the caller must stop.
    template <class Work>
    bool released(Work&& work) {
        if (exclusive_) node_->writer = false;
        else --node_->readers;
        work();
        if (exclusive_) node_->writer = true;
        else ++node_->readers;
        return !node_->freed;
    }

private:
    bool exclusive_;
    std::shared_ptr<Node> node_;
};

// ---- engine calls on the node ------------------------------------------------

void emit_deferred(gdx::ObjectPtr object, std::string_view signal, std::initializer_list<Variant> args) {
    std::vector<Variant> all{Variant::of_string_name("emit_signal"), Variant::of_string_name(signal)};
    all.insert(all.end(), args.begin(), args.end());
    engine::Result<Variant> done;
    switch (all.size()) {
        case 2: done = engine::call(object, "call_deferred", {all[0], all[1]}); break;
        case 3: done = engine::call(object, "call_deferred", {all[0], all[1], all[2]}); break;
        case 5: done = engine::call(object, "call_deferred", {all[0], all[1], all[2], all[3], all[4]}); break;
        default: return;
    }
    if (!done) engine::print_error(cat("could not emit ", signal, ": ", done.error()));
}

bool ask_bool(gdx::ObjectPtr object, std::string_view method) {
    auto answer = engine::call(object, method);
    return answer && answer->to_bool();
}

Placement node_placement(Node& node) {
    auto rect = engine::call(node.object, "get_global_rect");
    const engine::Rect2 r = rect ? rect->to_rect2() : engine::Rect2{};
    return placement_of(r.position.x, r.position.y, r.size.x, r.size.y);
}

bool node_visible(Node& node) {
    return ask_bool(node.object, "is_inside_tree") && ask_bool(node.object, "is_visible_in_tree");
}

// The node's window, or nothing.
gdx::ObjectPtr node_window(Node& node) {
    auto window = engine::call(node.object, "get_window");
    return window ? window->to_object() : nullptr;
}

std::int32_t window_id_of(gdx::ObjectPtr window) {
    auto id = engine::call(window, "get_window_id");
    return id ? static_cast<std::int32_t>(id->to_int()) : 0;
}

// ---- page handlers -----------------------------------------------------------

void push_input(gdx::ObjectPtr node, const Variant& event) {
    auto viewport = engine::call(node, "get_viewport");
    gdx::ObjectPtr target = viewport ? viewport->to_object() : nullptr;
    if (!target) return;  // not in a tree: dropped
    (void)engine::call(target, "push_input", {event, Variant::of_bool(false)});
}

std::optional<Variant> new_event(std::string_view type) {
    gdx::ObjectPtr classdb = engine::singleton("ClassDB");
    auto event = engine::call(classdb, "instantiate", {Variant::of_string_name(type)});
    if (!event || !event->to_object()) {
        engine::print_error(cat("could not create ", type));
        return std::nullopt;
    }
    return *event;
}

void set(Variant& object, std::string_view method, Variant value) { (void)engine::call(object, method, {std::move(value)}); }

void handle_input(NodeHandle& handle, gdx::ObjectPtr node, const InputMessage& m) {
    auto origin = engine::call(node, "get_global_position");
    const engine::Vector2 base = origin ? origin->to_vector2() : engine::Vector2{};
    const engine::Vector2 at{base.x + m.x, base.y + m.y};
    using Kind = InputMessage::Kind;
    switch (m.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: {
            auto event = new_event("InputEventKey");
            if (!event) return;
            set(*event, "set_keycode", Variant::of_int(page_key_code(m.key)));
            set(*event, "set_pressed", Variant::of_bool(m.kind == Kind::KeyDown));
            set(*event, "set_shift_pressed", Variant::of_bool(m.shift));
            set(*event, "set_ctrl_pressed", Variant::of_bool(m.ctrl));
            set(*event, "set_alt_pressed", Variant::of_bool(m.alt));
            set(*event, "set_meta_pressed", Variant::of_bool(m.meta));
            push_input(node, *event);
            return;
        }
        case Kind::MouseDown:
        case Kind::MouseUp: {
            const bool pressed = m.kind == Kind::MouseDown;
            const Button button = page_button(m.button);
            if (button.mask_bit) {
                if (pressed) handle.held_mask |= button.mask_bit;
                else handle.held_mask &= ~button.mask_bit;
            }
            auto event = new_event("InputEventMouseButton");
            if (!event) return;
            set(*event, "set_button_index", Variant::of_int(button.index));
            set(*event, "set_position", Variant::of_vector2(at));
            set(*event, "set_global_position", Variant::of_vector2(at));
            set(*event, "set_pressed", Variant::of_bool(pressed));
            set(*event, "set_button_mask", Variant::of_int(static_cast<std::int64_t>(handle.held_mask)));
            push_input(node, *event);
            return;
        }
        case Kind::MouseMove: {
            auto event = new_event("InputEventMouseMotion");
            if (!event) return;
            set(*event, "set_position", Variant::of_vector2(at));
            set(*event, "set_global_position", Variant::of_vector2(at));
            set(*event, "set_button_mask", Variant::of_int(static_cast<std::int64_t>(handle.held_mask)));
            set(*event, "set_relative", Variant::of_vector2({m.movement_x, m.movement_y}));
            push_input(node, *event);
            return;
        }
        case Kind::MouseWheel: {
            const std::uint64_t mask = handle.held_mask;
            struct Step {
                std::int64_t index;
                float factor;
            };
            std::vector<Step> steps;
            if (m.delta_y != 0) steps.push_back({m.delta_y < 0 ? 4 : 5, std::max(std::abs(m.delta_y) / 100.0f, 1.0f)});
            if (m.delta_x != 0) steps.push_back({m.delta_x < 0 ? 6 : 7, std::max(std::abs(m.delta_x) / 100.0f, 1.0f)});
            for (const Step& step : steps) {
                for (bool pressed : {true, false}) {
                    auto event = new_event("InputEventMouseButton");
                    if (!event) return;
                    set(*event, "set_button_index", Variant::of_int(step.index));
                    set(*event, "set_position", Variant::of_vector2(at));
                    set(*event, "set_global_position", Variant::of_vector2(at));
                    set(*event, "set_pressed", Variant::of_bool(pressed));
                    set(*event, "set_factor", Variant::of_float(step.factor));
                    set(*event, "set_button_mask", Variant::of_int(static_cast<std::int64_t>(mask)));
                    set(*event, "set_shift_pressed", Variant::of_bool(m.shift));
                    set(*event, "set_ctrl_pressed", Variant::of_bool(m.ctrl));
                    set(*event, "set_alt_pressed", Variant::of_bool(m.alt));
                    set(*event, "set_meta_pressed", Variant::of_bool(m.meta));
                    push_input(node, *event);
                }
            }
            return;
        }
    }
}

void handle_page_message(const std::shared_ptr<NodeHandle>& handle, const std::string& text) {
    std::lock_guard lock(handle->lock);
    gdx::ObjectPtr node = engine::api().object_from_id(handle->id);
    if (!node) return;  // the node was freed: nobody to tell
    if (handle->forward_input) {
        if (auto input = read_input_message(text)) {
            handle_input(*handle, node, *input);
            return;
        }
    }
    emit_deferred(node, "ipc_message", {Variant::of_string(text)});
}

void handle_page_load(const std::shared_ptr<NodeHandle>& handle, bool started, const std::string& url) {
    std::lock_guard lock(handle->lock);
    if (started) handle->held_mask = 0;  // a new page has no buttons held
    gdx::ObjectPtr node = engine::api().object_from_id(handle->id);
    if (!node) return;
    emit_deferred(node, started ? "page_load_started" : "page_load_finished", {Variant::of_string(url)});
}

// ---- building, placing, showing ---------------------------------------------

void emit_failed(Node& node, std::string_view reason) {
    node.record.failure_text = std::string(reason);
    emit_deferred(node.object, "webview_failed", {Variant::of_string(reason)});
}

std::optional<std::string> data_folder_of(const std::string& setting) {
    if (setting.empty()) return std::nullopt;
    std::string folder = setting;
    if (setting.find("://") != std::string::npos) {
        auto global = engine::call(engine::singleton("ProjectSettings"), "globalize_path", {Variant::of_string(setting)});
        if (global) folder = global->to_string();
    }
    // Created with its parents, private to the user; a failure is the
    // view's to meet later.
    for (std::size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/') (void)::mkdir(folder.substr(0, at).c_str(), 0700);
    return folder;
}

// Reads the properties into the view's settings; a `headers` entry that is
// not a String stops the build with the conversion error.
std::optional<PageViewSettings> settings_of(Node& node) {
    Record& r = node.record;
    PageViewSettings s;
    s.bounds = node_placement(node);
    s.data_folder = data_folder_of(r.properties[kDataDirectory].to_string());
    s.transparent = r.properties[kTransparent].to_bool();
    if (!s.transparent) {
        const engine::Color c = r.properties[kBackgroundColor].to_color();
        s.background = colour_of(c.r, c.g, c.b, c.a);
    }
    s.devtools = r.properties[kDevtools].to_bool();
    s.zoom_hotkeys = r.properties[kZoomHotkeys].to_bool();
    s.clipboard = r.properties[kClipboard].to_bool();
    s.incognito = r.properties[kIncognito].to_bool();
    s.autoplay = r.properties[kAutoplay].to_bool();
    s.user_agent = r.properties[kUserAgent].to_string();
    Variant& headers = r.properties[kHeaders];
    if (engine::size_of(headers) > 0) {
        auto keys = engine::call(headers, "keys");
        auto values = engine::call(headers, "values");
        if (!keys || !values) return std::nullopt;
        const std::int64_t count = engine::size_of(*keys);
        for (std::int64_t i = 0; i < count; ++i) {
            Variant key = engine::array_at(*keys, i);
            Variant value = engine::array_at(*values, i);
            if (key.type() != gdx::kString || value.type() != gdx::kString) {
                engine::print_error(cat(kClass, ": a headers entry must be a String key and value, not ",
                                        engine::type_name(key.type()), " and ", engine::type_name(value.type())));
                return std::nullopt;
            }
            std::string k = key.to_string(), v = value.to_string();
            if (is_header_name(k) && is_header_value(v)) s.headers.emplace_back(std::move(k), std::move(v));
        }
    }
    const Variant& scripts = r.properties[kInitializationScripts];
    Variant scripts_copy(scripts);
    const std::int64_t script_count = engine::size_of(scripts_copy);
    for (std::int64_t i = 0; i < script_count; ++i)
        if (auto script = engine::packed_string_at(scripts, i); !script.empty()) s.scripts.push_back(std::move(script));
    if (r.properties[kForwardInputEvents].to_bool()) s.scripts.emplace_back(kInputForwardingScript);
    s.url = r.properties[kUrl].to_string();
    s.html = r.properties[kHtml].to_string();
    s.use_url = !s.url.empty();
    return s;
}

void request_process_recovery(Node& node) {
    Record& r = node.record;
    const auto now = std::chrono::steady_clock::now();
    // A web process that keeps dying must not rebuild the page in a loop.
    if (r.process_failed_before && now - r.last_process_failure < kProcessFailureSpacing) return;
    r.process_failed_before = true;
    r.last_process_failure = now;
    r.recovery_request->store(1);
}

void build_child_webview(Access& access) {
    Node& node = access.node();
    Record& r = node.record;
    gdx::ObjectPtr window = node_window(node);
    r.host_window_id = window ? window_id_of(window) : 0;
    auto handle = std::make_shared<NodeHandle>();
    handle->id = node.id;
    handle->forward_input = r.properties[kForwardInputEvents].to_bool();
    r.node_handle = handle;

    auto settings = settings_of(node);
    if (!settings) return;

    ParentWindow parent;
    if (gdx::ObjectPtr display = engine::singleton("DisplayServer")) {
        auto x_window = engine::call(display, "window_get_native_handle", {Variant::of_int(1), Variant::of_int(r.host_window_id)});
        auto x_display = engine::call(display, "window_get_native_handle", {Variant::of_int(0), Variant::of_int(r.host_window_id)});
        parent.window = x_window ? static_cast<unsigned long>(x_window->to_int()) : 0;
        parent.display = x_display ? reinterpret_cast<void*>(static_cast<std::intptr_t>(x_display->to_int())) : nullptr;
    }

    std::weak_ptr<Node> weak = [&] {
        for (auto& [id, n] : nodes_by_id())
            if (id == node.id) return n;
        return std::weak_ptr<Node>();
    }();
    PageViewHandlers handlers;
    handlers.message = [handle](const std::string& text) { handle_page_message(handle, text); };
    handlers.load = [handle](bool started, const std::string& url) { handle_page_load(handle, started, url); };
    handlers.navigation_refused = [handle](const std::string& url) {
        std::lock_guard lock(handle->lock);
        if (gdx::ObjectPtr node = engine::api().object_from_id(handle->id))
            emit_deferred(node, "navigation_refused", {Variant::of_string(url)});
    };
    handlers.process_failed = [handle, weak](int reason) {
        auto n = weak.lock();
        gdx::ObjectPtr object = engine::api().object_from_id(handle->id);
        if (!n || n->freed || !object) return;
        emit_deferred(object, "webview_process_failed", {Variant::of_int(1), Variant::of_int(reason), Variant::of_int(0)});
        request_process_recovery(*n);
    };

    std::expected<std::shared_ptr<PageView>, BuildError> built = std::unexpected(BuildError{});
    if (!access.released([&] { built = PageView::build(*settings, std::move(handlers), parent); })) return;
    if (!built) {
        engine::print_error(cat("could not create the view: ", built.error().text));
        emit_failed(node, built.error().window_handle ? "window_handle" : "other");
        return;
    }
    std::shared_ptr<PageView> old = std::move(r.page_view);
    r.page_view = std::move(*built);
    if (old && !access.released([&] { old.reset(); })) return;
    r.last_placement = node_placement(node);
    r.last_visibility.reset();
    r.failure_text.clear();
    if (r.properties[kFocusedWhenCreated].to_bool()) {
        std::shared_ptr<PageView> view = r.page_view;
        Result<void> focused;
        if (!access.released([&] { focused = view->focus(); })) return;
        if (!focused) engine::print_warning(cat("the page could not take the keyboard: ", focused.error()));
    }
}

void build_webview(Access& access) {
    Node& node = access.node();
    Record& r = node.record;
    auto name = engine::call(engine::singleton("DisplayServer"), "get_name");
    if (name && name->to_string() == "headless") return;
    if (!r.properties[kUrl].to_string().empty() && !r.properties[kHtml].to_string().empty())
        engine::print_error("both url and html are set; the url wins");
    if (auto started = start_gtk(); !started) {
        engine::print_error(cat("could not start GTK: ", started.error()));
        emit_failed(node, "gtk_init");
        return;
    }
    build_child_webview(access);
}

void drop_view(Access& access) {
    std::shared_ptr<PageView> view = std::move(access.record().page_view);
    if (view) access.released([&] { view.reset(); });
}

void apply_placement(Access& access, bool force) {
    Record& r = access.record();
    if (!r.page_view) return;
    const Placement now = node_placement(access.node());
    if (!force && r.last_placement == now) return;
    std::shared_ptr<PageView> view = r.page_view;
    Result<void> done;
    ++r.set_bounds_calls;
    if (!access.released([&] { done = view->set_bounds(now); })) return;
    if (done) r.last_placement = now;
}

void follow_visibility(Access& access, bool force) {
    Record& r = access.record();
    if (!r.page_view) return;
    const bool visible = node_visible(access.node());
    if (!force && r.last_visibility == visible) return;
    std::shared_ptr<PageView> view = r.page_view;
    Result<void> done;
    ++r.set_visible_calls;
    if (!access.released([&] { done = view->set_visible(visible); })) return;
    if (!done) {
        engine::print_warning(cat("could not set visibility: ", done.error()));
        return;
    }
    r.last_visibility = visible;
    if (visible) apply_placement(access, true);
}

// Runs `op` on the node's view with the record handed back; nothing without a view.
void with_view(Access& access, const std::function<void(PageView&)>& op) {
    std::shared_ptr<PageView> view = access.record().page_view;
    if (!view) return;
    access.released([&] { op(*view); });
}

// ---- virtual methods ---------------------------------------------------------

void on_ready(gdx::InstancePtr instance, const gdx::ConstTypePtr*, gdx::TypePtr) {
    Access access(instance, true, "_ready");
    if (!access) return;
    (void)engine::call(access.node().object, "set_notify_transform", {Variant::of_bool(true)});
    drop_view(access);
    if (access.node().freed) return;
    build_webview(access);
    if (access.node().freed) return;
    follow_visibility(access, true);
}

void on_enter_tree(gdx::InstancePtr instance, const gdx::ConstTypePtr*, gdx::TypePtr) {
    Access access(instance, true, "_enter_tree");
    if (!access || !access.record().page_view) return;
    if (gdx::ObjectPtr window = node_window(access.node())) {
        if (window_id_of(window) != access.record().host_window_id) {
            drop_view(access);
            if (access.node().freed) return;
            build_webview(access);
            if (access.node().freed) return;
        }
    }
    follow_visibility(access, true);
}

void on_exit_tree(gdx::InstancePtr instance, const gdx::ConstTypePtr*, gdx::TypePtr) {
    Access access(instance, true, "_exit_tree");
    if (!access) return;
    with_view(access, [](PageView& view) { (void)view.set_visible(false); });
    access.record().last_visibility = false;
}

void on_process(gdx::InstancePtr instance, const gdx::ConstTypePtr*, gdx::TypePtr) {
    Access access(instance, true, "_process");
    if (!access) return;
    // The page's handlers may push input whose scripts call the node.
    if (!access.released([] { pump_gtk(kPumpBudgetUs); })) return;
    Node& node = access.node();
    switch (access.record().recovery_request->exchange(0)) {
        case 1:
            with_view(access, [](PageView& view) { view.reload(); });
            if (node.freed) return;
            emit_deferred(node.object, "webview_recovered", {Variant::of_string("reloaded")});
            break;
        case 2:
            drop_view(access);
            if (node.freed) return;
            build_webview(access);
            if (node.freed) return;
            follow_visibility(access, true);
            if (node.freed) return;
            emit_deferred(node.object, "webview_recovered",
                          {Variant::of_string(access.record().page_view ? "rebuilt" : "failed")});
            break;
        default: break;
    }
    follow_visibility(access, false);
    if (node.freed) return;
    apply_placement(access, false);
}

void on_input(gdx::InstancePtr instance, const gdx::ConstTypePtr* args, gdx::TypePtr) {
    Access access(instance, true, "_input");
    if (!access || !access.record().page_view) return;
    gdx::ObjectPtr event = args && args[0] ? engine::api().ref_get_object(args[0]) : nullptr;
    if (!event) {
        engine::print_error(cat(kClass, "._input: the event is not an InputEvent"));
        return;
    }
    if (!ask_bool(event, "is_pressed")) return;
    auto is_button = engine::call(event, "is_class", {Variant::of_string("InputEventMouseButton")});
    if (!is_button || !is_button->to_bool()) return;
    Node& node = access.node();
    auto position = engine::call(node.object, "get_global_mouse_position");
    auto rect = engine::call(node.object, "get_global_rect");
    if (!position || !rect) return;
    const engine::Vector2 p = position->to_vector2();
    const engine::Rect2 r = rect->to_rect2();
    const float dx = p.x - r.position.x, dy = p.y - r.position.y;
    const bool inside = dx >= 0 && dx < r.size.x && dy >= 0 && dy < r.size.y;
    if (!inside) with_view(access, [](PageView& view) { (void)view.focus_parent(); });
}

struct VirtualDef {
    const char* name;
    std::uint32_t hash;
    gdx::VirtualCallFn call;
};
const VirtualDef kVirtuals[] = {
    {"_ready", 3218959716u, on_ready},          {"_enter_tree", 3218959716u, on_enter_tree},
    {"_exit_tree", 3218959716u, on_exit_tree},  {"_process", 373806689u, on_process},
    {"_input", 3754044979u, on_input},
};

gdx::VirtualCallFn get_virtual(void*, gdx::ConstStringNamePtr name, std::uint32_t hash) {
    const std::string text = Variant::from_type(gdx::kStringName, name).to_string();
    for (const auto& v : kVirtuals)
        if (text == v.name && hash == v.hash) return v.call;
    return nullptr;
}

void on_notification(gdx::InstancePtr instance, std::int32_t what, gdx::Boolean) {
    Access access(instance, true, "notification");
    if (!access) return;
    switch (what) {
        case 31: follow_visibility(access, false); break;
        case 40:
        case 2000: apply_placement(access, false); break;
        case 1009: apply_placement(access, true); break;
        default: break;
    }
}

// ---- creation and freeing ----------------------------------------------------

gdx::ObjectPtr create_instance(void*, gdx::Boolean) {
    const auto& api = engine::api();
    gdx::ObjectPtr object = api.construct_object(engine::name("Control").ptr());
    if (!object) {
        engine::print_error("the engine could not make a Control");
        return nullptr;
    }
    auto node = std::make_shared<Node>();
    node->object = object;
    for (int i = 0; i < kPropertyCount; ++i) node->record.properties[i] = kProperties[i].make_default();
    api.object_set_instance(object, engine::name(kClass).ptr(), new Instance{node});
    node->id = api.object_get_instance_id(object);
    nodes_by_id()[node->id] = node;
    return object;
}

void free_instance(void*, gdx::InstancePtr instance) {
    if (!instance) return;
    auto* holder = static_cast<Instance*>(instance);
    std::shared_ptr<Node> node = std::move(holder->node);
    delete holder;
    if (node->writer || node->readers > 0)
        engine::print_error(cat(kClass, ": the object was destroyed while it was bound"));
    node->freed = true;
    nodes_by_id().erase(node->id);
    // With no call running, the record and its view go now; otherwise the
    // running call holds the last reference and lets go when it returns.
    if (!node->writer && node->readers == 0) node->record.page_view.reset();
}

// ---- methods -----------------------------------------------------------------

struct Param {
    const char* name;
    gdx::VariantType type;
    gdx::ArgumentMetadata metadata = gdx::kMetadataNone;
};

using Body = Variant (*)(Access&, std::span<const Variant>, int property);

struct MethodDef {
    std::string name;
    std::vector<Param> params;
    gdx::VariantType result;  // kNil: none
    bool is_const;
    Body body;
    int property = -1;
};

Variant run_body(const MethodDef& def, gdx::InstancePtr instance, std::span<const Variant> args, bool& ok) {
    Access access(instance, !def.is_const, def.name);
    ok = static_cast<bool>(access);
    if (!ok) return {};
    try {
        return def.body(access, args, def.property);
    } catch (const std::exception& e) {
        engine::print_error(cat(kClass, ".", def.name, " stopped: ", e.what()));
        ok = false;
        return {};
    }
}

void call_variant(void* userdata, gdx::InstancePtr instance, const gdx::ConstVariantPtr* args, gdx::Int count,
                  gdx::VariantPtr result, gdx::CallError* error) {
    const auto& def = *static_cast<const MethodDef*>(userdata);
    auto fail = [&](const std::string& why) {
        engine::print_error(cat(kClass, ".", def.name, ": ", why));
        if (error) *error = {static_cast<std::uint32_t>(kCallErrorCode), 0, static_cast<std::int32_t>(def.params.size())};
    };
    if (count != static_cast<gdx::Int>(def.params.size())) {
        fail(cat("expected ", def.params.size(), " arguments, got ", count));
        return;
    }
    std::vector<Variant> values;
    values.reserve(def.params.size());
    for (std::size_t i = 0; i < def.params.size(); ++i) {
        const Param& param = def.params[i];
        Variant given = Variant::copy_of(args[i]);
        const gdx::VariantType from = given.type();
        if (from != param.type) {
            if (!engine::api().variant_can_convert_strict(from, param.type)) {
                fail(cat("argument ", param.name, " should be ", engine::type_name(param.type), ", not ",
                         engine::type_name(from)));
                return;
            }
            alignas(8) unsigned char scratch[32]{};
            engine::api().type_from_variant(param.type)(scratch, given.ptr());
            given = Variant::from_type(param.type, scratch);
            if (auto destructor = engine::api().ptr_destructor(param.type)) destructor(scratch);
        }
        values.push_back(std::move(given));
    }
    bool ok = false;
    Variant answer = run_body(def, instance, values, ok);
    if (!ok) {
        if (error) *error = {static_cast<std::uint32_t>(kCallErrorCode), 0, 0};
        return;
    }
    if (error) *error = {gdx::kCallOk, 0, 0};
    if (result) engine::api().variant_new_copy(result, answer.ptr());
}

void call_pointer(void* userdata, gdx::InstancePtr instance, const gdx::ConstTypePtr* args, gdx::TypePtr result) {
    const auto& def = *static_cast<const MethodDef*>(userdata);
    std::vector<Variant> values;
    values.reserve(def.params.size());
    for (std::size_t i = 0; i < def.params.size(); ++i) values.push_back(Variant::from_type(def.params[i].type, args[i]));
    bool ok = false;
    Variant answer = run_body(def, instance, values, ok);
    if (ok && def.result != gdx::kNil && result) answer.assign_to(def.result, result);
}

Variant getter(Access& access, std::span<const Variant>, int property) { return access.record().properties[property]; }
Variant setter(Access& access, std::span<const Variant> args, int property) {
    access.record().properties[property] = args[0];
    return {};
}

std::vector<MethodDef>& methods() {
    static auto* list = [] {
        auto* all = new std::vector<MethodDef>();
        using V = Variant;
        auto none = gdx::kNil;
        all->push_back({"failure", {}, gdx::kString, true,
                        [](Access& a, std::span<const V>, int) { return V::of_string(a.record().failure_text); }});
        all->push_back({"apply_placement", {{"force", gdx::kBool}}, none, false, [](Access& a, std::span<const V> v, int) {
                            apply_placement(a, v[0].to_bool());
                            return V();
                        }});
        all->push_back({"create_webview", {}, none, false, [](Access& a, std::span<const V>, int) {
                            drop_view(a);
                            if (!a.node().freed) build_webview(a);
                            if (!a.node().freed) follow_visibility(a, true);
                            return V();
                        }});
        all->push_back({"post_message", {{"message", gdx::kString}}, none, false, [](Access& a, std::span<const V> v, int) {
                            const std::string script = post_message_script(v[0].to_string());
                            with_view(a, [&](PageView& view) { view.evaluate(script); });
                            return V();
                        }});
        all->push_back({"eval", {{"script", gdx::kString}}, none, false, [](Access& a, std::span<const V> v, int) {
                            const std::string script = v[0].to_string();
                            with_view(a, [&](PageView& view) { view.evaluate(script); });
                            return V();
                        }});
        all->push_back({"load_html", {{"html", gdx::kString}}, none, false, [](Access& a, std::span<const V> v, int) {
                            const std::string html = v[0].to_string();
                            with_view(a, [&](PageView& view) { view.load_html(html); });
                            return V();
                        }});
        all->push_back({"load_url", {{"url", gdx::kString}}, none, false, [](Access& a, std::span<const V> v, int) {
                            const std::string url = normalise_load_url(v[0].to_string());
                            with_view(a, [&](PageView& view) { view.load_url(url); });
                            return V();
                        }});
        all->push_back({"reload", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { view.reload(); });
                            return V();
                        }});
        all->push_back({"clear_all_browsing_data", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { view.clear_browsing_data(); });
                            return V();
                        }});
        all->push_back({"open_devtools", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { view.open_devtools(); });
                            return V();
                        }});
        all->push_back({"close_devtools", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { view.close_devtools(); });
                            return V();
                        }});
        all->push_back({"is_devtools_open", {}, gdx::kBool, true, [](Access& a, std::span<const V>, int) {
                            return V::of_bool(a.record().page_view && a.record().page_view->devtools_open());
                        }});
        all->push_back({"zoom", {{"scale_factor", gdx::kFloat, gdx::kMetadataRealDouble}}, none, false,
                        [](Access& a, std::span<const V> v, int) {
                            const double factor = v[0].to_float();
                            with_view(a, [&](PageView& view) { view.zoom(factor); });
                            return V();
                        }});
        all->push_back({"focus", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { (void)view.focus(); });
                            return V();
                        }});
        all->push_back({"focus_parent", {}, none, false, [](Access& a, std::span<const V>, int) {
                            with_view(a, [](PageView& view) { (void)view.focus_parent(); });
                            return V();
                        }});
        all->push_back({"page_has_focus", {}, gdx::kBool, true, [](Access& a, std::span<const V>, int) {
                            return V::of_bool(a.record().page_view && a.record().page_view->has_focus());
                        }});
        return all;
    }();
    return *list;
}

std::vector<MethodDef>& accessors() {
    static auto* list = [] {
        auto* all = new std::vector<MethodDef>();
        for (int i = 0; i < kPropertyCount; ++i) {
            const PropertyDef& p = kProperties[i];
            all->push_back({cat("get_", p.name), {}, p.type, true, getter, i});
            all->push_back({cat("set_", p.name), {{p.name, p.type}}, gdx::kNil, false, setter, i});
        }
        return all;
    }();
    return *list;
}

struct OwnedInfo {
    std::unique_ptr<engine::StringName> name, class_name;
    std::unique_ptr<engine::String> hint;
    gdx::PropertyInfo info{};
};

OwnedInfo property_info(const char* name, gdx::VariantType type) {
    OwnedInfo out;
    out.name = std::make_unique<engine::StringName>(name);
    out.class_name = std::make_unique<engine::StringName>("");
    out.hint = std::make_unique<engine::String>(type == gdx::kPackedStringArray ? "4:" : "");
    out.info = {type, out.name->ptr(), out.class_name->ptr(),
                type == gdx::kPackedStringArray ? gdx::kHintTypeString : gdx::kHintNone, out.hint->ptr(), gdx::kUsageDefault};
    return out;
}

void register_method(gdx::LibraryPtr library, MethodDef& def) {
    engine::StringName method_name(def.name);
    std::vector<OwnedInfo> args;
    std::vector<gdx::PropertyInfo> infos;
    std::vector<gdx::ArgumentMetadata> metadata;
    for (const Param& p : def.params) {
        args.push_back(property_info(p.name, p.type));
        infos.push_back(args.back().info);
        metadata.push_back(p.metadata);
    }
    OwnedInfo result = property_info("", def.result);
    gdx::MethodInfo info{};
    info.name = method_name.ptr();
    info.method_userdata = &def;
    info.call = call_variant;
    info.ptrcall = call_pointer;
    info.flags = def.is_const ? (gdx::kMethodNormal | gdx::kMethodConst) : gdx::kMethodNormal;
    info.has_return_value = def.result != gdx::kNil;
    info.return_value_info = def.result != gdx::kNil ? &result.info : nullptr;
    info.return_value_metadata = gdx::kMetadataNone;
    info.argument_count = static_cast<std::uint32_t>(infos.size());
    info.arguments_info = infos.empty() ? nullptr : infos.data();
    info.arguments_metadata = metadata.empty() ? nullptr : metadata.data();
    engine::api().register_method(library, engine::name(kClass).ptr(), &info);
}

struct SignalDef {
    const char* name;
    std::vector<std::pair<const char*, gdx::VariantType>> params;
};
const SignalDef kSignals[] = {
    {"ipc_message", {{"message", gdx::kString}}},
    {"page_load_started", {{"url", gdx::kString}}},
    {"page_load_finished", {{"url", gdx::kString}}},
    {"webview_recovered", {{"how", gdx::kString}}},
    {"webview_process_failed", {{"kind", gdx::kInt}, {"reason", gdx::kInt}, {"exit_code", gdx::kInt}}},
    {"webview_failed", {{"reason", gdx::kString}}},
    {"navigation_refused", {{"url", gdx::kString}}},
    {"files_dragged", {{"kind", gdx::kString}, {"paths", gdx::kPackedStringArray}, {"position", gdx::kVector2}}},
};

}  // namespace

void register_web_view_class(gdx::LibraryPtr library) {
    const auto& api = engine::api();
    gdx::ClassCreationInfo4 info{};
    info.is_virtual = 0;
    info.is_abstract = 0;
    info.is_exposed = 1;
    info.is_runtime = 0;
    info.notification_func = on_notification;
    info.create_instance_func = create_instance;
    info.free_instance_func = free_instance;
    info.get_virtual_func = get_virtual;
    api.register_class(library, engine::name(kClass).ptr(), engine::name("Control").ptr(), &info);

    auto& accessor_list = accessors();
    for (int i = 0; i < kPropertyCount; ++i) {
        register_method(library, accessor_list[2 * i]);
        register_method(library, accessor_list[2 * i + 1]);
        OwnedInfo property = property_info(kProperties[i].name, kProperties[i].type);
        engine::StringName get_name(accessor_list[2 * i].name), set_name(accessor_list[2 * i + 1].name);
        api.register_property(library, engine::name(kClass).ptr(), &property.info, set_name.ptr(), get_name.ptr());
    }
    for (MethodDef& def : methods()) register_method(library, def);
    for (const SignalDef& signal : kSignals) {
        std::vector<OwnedInfo> args;
        std::vector<gdx::PropertyInfo> infos;
        for (const auto& [name, type] : signal.params) {
            args.push_back(property_info(name, type));
            infos.push_back(args.back().info);
        }
        engine::StringName signal_name(signal.name);
        api.register_signal(library, engine::name(kClass).ptr(), signal_name.ptr(), infos.empty() ? nullptr : infos.data(),
                            static_cast<gdx::Int>(infos.size()));
    }
}

void unregister_web_view_class(gdx::LibraryPtr library) {
    engine::api().unregister_class(library, engine::name(kClass).ptr());
}

}  // namespace zembrook::webview

#ifdef ZEMBROOK_TEST_HOOKS
// Test builds only: set a node's recovery request, and read how often the
// view was placed and shown or hidden.
extern "C" __attribute__((visibility("default"))) bool zembrook_webview_test_request_recovery(std::uint64_t id,
                                                                                            std::uint8_t value) {
    auto& nodes = zembrook::webview::nodes_by_id();
    auto it = nodes.find(id);
    auto node = it == nodes.end() ? nullptr : it->second.lock();
    if (!node) return false;
    node->record.recovery_request->store(value);
    return true;
}

extern "C" __attribute__((visibility("default"))) bool zembrook_webview_test_counts(std::uint64_t id, std::uint64_t* bounds,
                                                                                  std::uint64_t* visible) {
    auto& nodes = zembrook::webview::nodes_by_id();
    auto it = nodes.find(id);
    auto node = it == nodes.end() ? nullptr : it->second.lock();
    if (!node) return false;
    *bounds = node->record.set_bounds_calls;
    *visible = node->record.set_visible_calls;
    return true;
}

extern "C" __attribute__((visibility("default"))) unsigned long zembrook_webview_test_x_window(std::uint64_t id) {
    auto& nodes = zembrook::webview::nodes_by_id();
    auto it = nodes.find(id);
    auto node = it == nodes.end() ? nullptr : it->second.lock();
    return node && node->record.page_view ? node->record.page_view->x_window() : 0;
}
#endif
