// The window manager's activation request, kept in a file of its own: Xlib's
// headers define macros (Status, None, Bool) that clash with the program's
// names.

#include "shell/shell_private.hpp"

#include <gdk/gdkx.h>

namespace zembrook::shell {

void request_active_window(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkScreen* screen = gdk_window_get_screen(gdk);
    // No window manager, or one without the hint: nothing to ask.
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdk);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager-like source: focus-stealing prevention lets it through
    event.xclient.data.l[1] = 0;  // CurrentTime: no round trip for the server's time
    XSendEvent(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(GDK_DISPLAY_XDISPLAY(display));
}

}  // namespace zembrook::shell
