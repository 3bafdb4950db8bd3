// The shell's own operations that the page calls as "plugin:<plug-in>|<op>",
// after admission. Operations the interface does not use answer
// "shell_operation_unavailable".

#include <nlohmann/json.hpp>

#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

using nlohmann::json;

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

std::string text_or(const json& args, const char* key, std::string fallback = {}) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

json size_json(int w, int h) { return {{"width", w}, {"height", h}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

void window_operation(App::Impl& impl, Window& caller, std::string_view op, const json& args, Reply reply) {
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
    if (op == "title") return reply.ok(json(gtk_window_get_title(gw) ? gtk_window_get_title(gw) : "").dump());
    if (op == "is_maximized") return reply.ok(json(static_cast<bool>(gtk_window_is_maximized(gw))).dump());
    if (op == "is_minimized") return reply.ok(json(w->minimized).dump());
    if (op == "is_fullscreen") return reply.ok(json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0).dump());
    if (op == "is_focused") return reply.ok(json(static_cast<bool>(gtk_window_is_active(gw))).dump());
    if (op == "is_decorated") return reply.ok(json(static_cast<bool>(gtk_window_get_decorated(gw))).dump());
    if (op == "is_resizable") return reply.ok(json(static_cast<bool>(gtk_window_get_resizable(gw))).dump());
    if (op == "is_maximizable")
        return reply.ok(json(w->maximizable && static_cast<bool>(gtk_window_get_resizable(gw))).dump());
    if (op == "is_closable") return reply.ok(json(static_cast<bool>(gtk_window_get_deletable(gw))).dump());
    if (op == "is_minimizable" || op == "is_enabled") return reply.ok("true");
    if (op == "is_visible") return reply.ok(json(static_cast<bool>(gtk_widget_get_visible(w->window))).dump());
    if (op == "is_always_on_top") return reply.ok(json((state & GDK_WINDOW_STATE_ABOVE) != 0).dump());
    if (op == "scale_factor") return reply.ok(json(scale).dump());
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
        return reply.ok(size_json(width * scale, height * scale).dump());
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
        return reply.ok(position_json(x * scale, y * scale).dump());
    }
    if (op == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return reply.ok(json(dark ? "dark" : "light").dump());
    }
    if (op == "get_all_windows") {
        json labels = json::array();
        for (const auto& each : impl.windows) labels.push_back(each->label);
        return reply.ok(labels.dump());
    }
    reply.fail("shell_operation_unavailable:plugin:window|" + std::string(op));
}

void event_operation(App::Impl& impl, Window& caller, std::string_view op, const json& args, Reply reply) {
    std::string event = text_or(args, "event");
    if (!valid_event_name(event))
        return reply.fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (op == "listen") {
        auto handler = args.find("handler");
        if (handler == args.end() || !handler->is_number_unsigned()) return reply.fail("invalid args `handler`");
        auto id = handler->get<std::uint64_t>();
        caller.listeners[event].insert(id);
        return reply.ok(json(id).dump());
    }
    if (op == "unlisten") {
        auto id = args.find("eventId");
        if (id != args.end() && id->is_number_unsigned()) {
            auto it = caller.listeners.find(event);
            if (it != caller.listeners.end()) it->second.erase(id->get<std::uint64_t>());
        }
        return reply.ok("null");
    }
    auto payload = args.find("payload");
    std::string payload_json = payload == args.end() ? "null" : payload->dump();
    if (op == "emit") {
        for (const auto& w : impl.windows) emit_in(*w, event, payload_json);
        return reply.ok("null");
    }
    if (op == "emit_to") {
        std::string label;
        if (auto target = args.find("target"); target != args.end()) {
            if (target->is_string()) label = target->get<std::string>();
            else if (target->is_object()) label = text_or(*target, "label");
        }
        if (auto* w = impl.find(label)) emit_in(*w, event, payload_json);
        return reply.ok("null");
    }
    reply.fail("shell_operation_unavailable:plugin:event|" + std::string(op));
}

void app_operation(App::Impl& impl, std::string_view op, Reply reply) {
    const auto& info = impl.config.info;
    if (op == "version") return reply.ok(json(info.version).dump());
    if (op == "name") return reply.ok(json(info.name).dump());
    if (op == "identifier") return reply.ok(json(info.app_id).dump());
    if (op == "shell_version") return reply.ok(json(info.shell_version).dump());
    if (op == "bundle_type") return reply.ok("null");
    reply.fail("shell_operation_unavailable:plugin:app|" + std::string(op));
}

json options_of(const json& args) {
    auto it = args.find("options");
    return it != args.end() && it->is_object() ? *it : args;
}

void dialog_operation(App::Impl& impl, Window& caller, std::string_view op, const json& args, Reply reply) {
    json options = options_of(args);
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
        if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
            for (const auto& f : *filters) {
                if (!f.is_object()) continue;
                std::vector<std::string> extensions;
                if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
                    for (const auto& e : *ext)
                        if (e.is_string()) extensions.push_back(e.get<std::string>());
                dialog.filters.emplace_back(text_or(f, "name"), std::move(extensions));
            }
        }
        const bool multiple = options.value("multiple", false) == true;
        const bool directory = options.value("directory", false) == true;
        dialog.mode = op == "save"     ? FileDialog::Mode::save
                      : directory      ? FileDialog::Mode::folder
                      : multiple       ? FileDialog::Mode::open_multiple
                                       : FileDialog::Mode::open;
        auto shared = std::make_shared<Reply>(std::move(reply));
        impl.app->file_dialog(std::move(dialog), [shared, multiple](std::vector<std::string> paths) {
            if (paths.empty()) return shared->ok("null");
            if (multiple) return shared->ok(json(paths).dump());
            shared->ok(json(paths.front()).dump());
        });
        return;
    }
    reply.fail("shell_operation_unavailable:plugin:dialog|" + std::string(op));
}

}  // namespace

void run_builtin_operation(App::Impl& impl, Window& window, const std::string& name, const std::string& args_json,
                           Reply reply) {
    auto bar = name.find('|');
    if (bar == std::string::npos) return reply.fail("Command " + name + " not found");
    std::string_view plugin = std::string_view(name).substr(7, bar - 7);
    std::string_view op = std::string_view(name).substr(bar + 1);
    json args = json::parse(args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) args = json::object();
    if (plugin == "app") return app_operation(impl, op, std::move(reply));
    if (plugin == "event") return event_operation(impl, window, op, args, std::move(reply));
    if (plugin == "window") return window_operation(impl, window, op, args, std::move(reply));
    if (plugin == "dialog") return dialog_operation(impl, window, op, args, std::move(reply));
    reply.fail("shell_operation_unavailable:" + name);
}

}  // namespace zembrook::shell
