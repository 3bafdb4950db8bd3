#pragma once
// The engine class `WebView`: registration at the Scene level and removal.

#include "engine/interface.hpp"

namespace zembrook::webview {

void register_web_view_class(gdx::LibraryPtr library);
void unregister_web_view_class(gdx::LibraryPtr library);

}  // namespace zembrook::webview
