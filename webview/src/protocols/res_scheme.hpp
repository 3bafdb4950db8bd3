#pragma once
// The "res" scheme of every page view: the project's files through the
// engine's FileAccess, answered at once inside the GTK pump.

typedef struct _WebKitWebContext WebKitWebContext;

namespace zembrook::webview {

void register_res_scheme(WebKitWebContext* context);

}  // namespace zembrook::webview
