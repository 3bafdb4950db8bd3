// Files dragged onto a window, reported to its page as the shell's own drag
// events: "zembrook://drag-enter" and "zembrook://drag-drop" with the files'
// paths and the pointer position, "zembrook://drag-over" with the position,
// "zembrook://drag-leave" with null. The web view keeps handling the drag as
// well (the page's own drag events); the shell only watches.
//
// The paths come from the drag's "text/uri-list" data, which the web view
// asks for when a drag enters it; only local files ("file:" addresses) count,
// and a drag that carries none is not reported at all.

#include <nlohmann/json.hpp>

#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

using nlohmann::json;

json position(const DragState& drag) { return {{"x", drag.x}, {"y", drag.y}}; }

void emit(Window& window, std::string_view event, const json& payload) { emit_in(window, event, payload.dump()); }

void forget(DragState& drag) {
    drag.inside = false;
    drag.entered = false;
    drag.paths.clear();
}

// The pointer is over the view at (x, y): no leave is pending any more.
Window& pointer_at(gpointer data, gint x, gint y) {
    auto& window = *static_cast<Window*>(data);
    window.drag.x = x;
    window.drag.y = y;
    window.drag.leave_pending = false;
    return window;
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
    auto& window = pointer_at(data, x, y);
    auto& drag = window.drag;
    drag.inside = true;
    if (drag.entered) emit(window, "zembrook://drag-over", {{"position", position(drag)}});
    return FALSE;  // the web view handles the motion as well
}

void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint, gpointer data) {
    auto& window = *static_cast<Window*>(data);
    auto& drag = window.drag;
    if (!drag.inside || drag.entered) return;
    gchar* target = gdk_atom_name(gtk_selection_data_get_target(selection));
    const bool uri_list = target && std::string_view(target) == "text/uri-list";
    g_free(target);
    if (!uri_list) return;
    gchar** uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path) drag.paths.emplace_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    if (drag.paths.empty()) return;
    drag.entered = true;
    emit(window, "zembrook://drag-enter", {{"paths", drag.paths}, {"position", position(drag)}});
}

// GTK announces a leave right before every drop too: the leave is reported
// only when no drop follows in the same turn of the main loop.
gboolean report_leave(gpointer data) {
    auto& window = *static_cast<Window*>(data);
    auto& drag = window.drag;
    drag.leave_source = 0;
    if (drag.leave_pending) {
        drag.leave_pending = false;
        if (drag.entered) emit(window, "zembrook://drag-leave", nullptr);
        forget(drag);
    }
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto& window = *static_cast<Window*>(data);
    window.drag.leave_pending = true;
    if (window.drag.leave_source == 0) window.drag.leave_source = g_idle_add(report_leave, &window);
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
    auto& window = pointer_at(data, x, y);
    auto& drag = window.drag;
    if (drag.entered) emit(window, "zembrook://drag-drop", {{"paths", drag.paths}, {"position", position(drag)}});
    forget(drag);
    return FALSE;  // the web view completes the drop
}

}  // namespace

void attach_drag_events(Window& window) {
    GtkWidget* view = GTK_WIDGET(window.view);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &window);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &window);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &window);
}

void detach_drag_events(Window& window) {
    if (window.drag.leave_source != 0) g_source_remove(window.drag.leave_source);
    window.drag.leave_source = 0;
}

}  // namespace zembrook::shell
