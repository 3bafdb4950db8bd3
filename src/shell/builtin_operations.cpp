// The shell's own operations that the page calls as "plugin:<plug-in>|<op>",
// after admission. The grant table admits more than this shell has: an
// operation no screen uses answers "shell_operation_unavailable:" with its
// name and a sentence saying it does not exist here.

#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

std::string unavailable(std::string_view name) {
    return "shell_operation_unavailable:" + std::string(name) + ": this operation does not exist on this system";
}

using codec::Json;

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

std::string text_or(const Json& args, std::string_view key, std::string fallback = {}) {
    const Json* value = args.find(key);
    return value && value->as_string() ? *value->as_string() : fallback;
}

// A JSON answer of one value.
std::string answer(Json value) { return value.dump(); }

std::string pair_json(std::string_view a, int x, std::string_view b, int y) {
    Json out;
    out[a] = x;
    out[b] = y;
    return out.dump();
}

void window_operation(App::Impl& impl, Window& caller, std::string_view op, const Json& args, Reply reply) {
    std::string label = text_or(args, "label", caller.label);
    Window* w = impl.find(label);
    if (!w) return reply.fail("window_not_found:" + label);
    GtkWindow* gw = GTK_WINDOW(w->window);
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    const int scale = gtk_widget_get_scale_factor(w->window);
    if (op == "close") {
        gtk_window_close(gw);
        return reply.ok("null");
    }
    if (op == "minimize") {
        gtk_window_iconify(gw);
        return reply.ok("null");
    }
    if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
        if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
        else if (w->maximizable) gtk_window_maximize(gw);
        return reply.ok("null");
    }
    if (op == "start_dragging") {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        gint x = 0, y = 0;
        if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(gw, 1, x, y, GDK_CURRENT_TIME);
        return reply.ok("null");
    }
    auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    if (op == "title") return reply.ok(answer(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : ""));
    if (op == "is_maximized") return reply.ok(answer(static_cast<bool>(gtk_window_is_maximized(gw))));
    if (op == "is_minimized") return reply.ok(answer(w->minimized));
    if (op == "is_fullscreen") return reply.ok(answer((state & GDK_WINDOW_STATE_FULLSCREEN) != 0));
    if (op == "is_focused") return reply.ok(answer(static_cast<bool>(gtk_window_is_active(gw))));
    if (op == "is_decorated") return reply.ok(answer(static_cast<bool>(gtk_window_get_decorated(gw))));
    if (op == "is_resizable") return reply.ok(answer(static_cast<bool>(gtk_window_get_resizable(gw))));
    if (op == "is_maximizable")
        return reply.ok(answer(w->maximizable && static_cast<bool>(gtk_window_get_resizable(gw))));
    if (op == "is_closable") return reply.ok(answer(static_cast<bool>(gtk_window_get_deletable(gw))));
    if (op == "is_minimizable" || op == "is_enabled") return reply.ok("true");
    if (op == "is_visible") return reply.ok(answer(static_cast<bool>(gtk_widget_get_visible(w->window))));
    if (op == "is_always_on_top") return reply.ok(answer((state & GDK_WINDOW_STATE_ABOVE) != 0));
    if (op == "scale_factor") return reply.ok(answer(scale));
    if (op == "inner_size" || op == "outer_size") {
        int width = 0, height = 0;
        if (op == "inner_size") {
            width = gtk_widget_get_allocated_width(GTK_WIDGET(w->view));
            height = gtk_widget_get_allocated_height(GTK_WIDGET(w->view));
        } else if (gdk) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            width = frame.width;
            height = frame.height;
        }
        return reply.ok(pair_json("width", width * scale, "height", height * scale));
    }
    if (op == "inner_position" || op == "outer_position") {
        int x = 0, y = 0;
        if (gdk && op == "inner_position") gdk_window_get_origin(gdk, &x, &y);
        if (gdk && op == "outer_position") {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            x = frame.x;
            y = frame.y;
        }
        return reply.ok(pair_json("x", x * scale, "y", y * scale));
    }
    if (op == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return reply.ok(answer(dark ? "dark" : "light"));
    }
    if (op == "get_all_windows") {
        Json::Array labels;
        for (const auto& each : impl.windows) labels.emplace_back(each->label);
        return reply.ok(answer(std::move(labels)));
    }
    reply.fail(unavailable("plugin:window|" + std::string(op)));
}

void event_operation(App::Impl& impl, Window& caller, std::string_view op, const Json& args, Reply reply) {
    std::string event = text_or(args, "event");
    if (!valid_event_name(event))
        return reply.fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (op == "listen") {
        const Json* handler = args.find("handler");
        if (!handler || !handler->as_u64()) return reply.fail("invalid args `handler`");
        std::uint64_t id = *handler->as_u64();
        caller.listeners[event].insert(id);
        return reply.ok(answer(id));
    }
    if (op == "unlisten") {
        if (const Json* id = args.find("eventId"); id && id->as_u64()) {
            auto it = caller.listeners.find(event);
            if (it != caller.listeners.end()) it->second.erase(*id->as_u64());
        }
        return reply.ok("null");
    }
    const Json* payload = args.find("payload");
    std::string payload_json = payload ? payload->dump() : "null";
    if (op == "emit") {
        for (const auto& w : impl.windows) emit_in(*w, event, payload_json);
        if (impl.config.page_events) impl.config.page_events(event, payload_json);
        return reply.ok("null");
    }
    if (op == "emit_to") {
        std::string label;
        if (const Json* target = args.find("target")) {
            if (target->as_string()) label = *target->as_string();
            else if (target->is_object()) label = text_or(*target, "label");
        }
        if (auto* w = impl.find(label)) emit_in(*w, event, payload_json);
        return reply.ok("null");
    }
    reply.fail(unavailable("plugin:event|" + std::string(op)));
}

void app_operation(App::Impl& impl, std::string_view op, Reply reply) {
    const auto& info = impl.config.info;
    if (op == "version") return reply.ok(answer(info.version));
    if (op == "name") return reply.ok(answer(info.name));
    if (op == "identifier") return reply.ok(answer(info.app_id));
    if (op == "shell_version") return reply.ok(answer(info.shell_version));
    if (op == "bundle_type") return reply.ok("null");
    reply.fail(unavailable("plugin:app|" + std::string(op)));
}

const Json& options_of(const Json& args) {
    const Json* options = args.find("options");
    return options && options->is_object() ? *options : args;
}

bool true_member(const Json& object, std::string_view key) {
    const Json* value = object.find(key);
    return value && value->as_bool().value_or(false);
}

void dialog_operation(App::Impl& impl, Window& caller, std::string_view op, const Json& args, Reply reply) {
    const Json& options = options_of(args);
    if (op == "confirm") {
        MessageDialog dialog;
        dialog.title = text_or(options, "title", impl.config.info.name);
        dialog.message = text_or(options, "message");
        dialog.buttons = {text_or(options, "cancelButtonLabel", "Cancel"), text_or(options, "okButtonLabel", "Ok")};
        dialog.parent_label = caller.label;
        auto kind = text_or(options, "kind");
        dialog.kind = kind == "warning" ? MessageDialog::Kind::warning
                      : kind == "error" ? MessageDialog::Kind::error
                                        : MessageDialog::Kind::info;
        auto shared = std::make_shared<Reply>(std::move(reply));
        impl.app->message_dialog_async(std::move(dialog), [shared](std::optional<std::size_t> answer) {
            shared->ok(answer && *answer == 1 ? "true" : "false");
        });
        return;
    }
    if (op == "open" || op == "save") {
        FileDialog dialog;
        dialog.parent_label = caller.label;
        dialog.title = text_or(options, "title");
        dialog.default_path = text_or(options, "defaultPath");
        if (const Json* filters = options.find("filters"); filters && filters->as_array()) {
            for (const auto& f : *filters->as_array()) {
                if (!f.is_object()) continue;
                std::vector<std::string> extensions;
                if (const Json* ext = f.find("extensions"); ext && ext->as_array())
                    for (const auto& e : *ext->as_array())
                        if (e.as_string()) extensions.push_back(*e.as_string());
                dialog.filters.emplace_back(text_or(f, "name"), std::move(extensions));
            }
        }
        const bool multiple = true_member(options, "multiple");
        const bool directory = true_member(options, "directory");
        dialog.mode = op == "save"     ? FileDialog::Mode::save
                      : directory      ? FileDialog::Mode::folder
                      : multiple       ? FileDialog::Mode::open_multiple
                                       : FileDialog::Mode::open;
        auto shared = std::make_shared<Reply>(std::move(reply));
        impl.app->file_dialog(std::move(dialog), [shared, multiple](Result<std::vector<std::string>> chosen) {
            if (!chosen) return shared->fail(chosen.error());
            const auto& paths = *chosen;
            if (paths.empty()) return shared->ok("null");
            if (multiple) return shared->ok(answer(Json::Array(paths.begin(), paths.end())));
            shared->ok(answer(paths.front()));
        });
        return;
    }
    reply.fail(unavailable("plugin:dialog|" + std::string(op)));
}

}  // namespace

void run_builtin_operation(App::Impl& impl, Window& window, const std::string& name, const codec::Json& given,
                           Reply reply) {
    auto bar = name.find('|');
    if (bar == std::string::npos) return reply.fail("Command " + name + " not found");
    std::string_view plugin = std::string_view(name).substr(7, bar - 7);
    std::string_view op = std::string_view(name).substr(bar + 1);
    // Arguments other than an object are read as none.
    static const Json kNone = Json::Object{};
    const Json& args = given.is_object() ? given : kNone;
    if (plugin == "app") return app_operation(impl, op, std::move(reply));
    if (plugin == "event") return event_operation(impl, window, op, args, std::move(reply));
    if (plugin == "window") return window_operation(impl, window, op, args, std::move(reply));
    if (plugin == "dialog") return dialog_operation(impl, window, op, args, std::move(reply));
    reply.fail(unavailable(name));
}

}  // namespace zembrook::shell
