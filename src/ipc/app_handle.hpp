#pragma once
// What the window shell gives the command surface: the application handle
// and the webview that sent a call. The shell implements both; tests use
// small stand-ins.

#include <string_view>

namespace zembrook {

class AppState;

namespace ipc {

// A webview that is a window of its own. The window shell implements it; the
// areas that act on the calling window add what they need.
class WebviewWindow {
public:
    virtual ~WebviewWindow() = default;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The AppState that start-up placed under management; null before that.
    virtual AppState* managed_state() = 0;
};

class Webview {
public:
    virtual ~Webview() = default;
    virtual std::string_view label() const = 0;
    virtual AppHandle& app() = 0;
    // The webview as a window, or null when it is embedded in another.
    virtual WebviewWindow* as_window() = 0;
};

}  // namespace ipc
}  // namespace zembrook
