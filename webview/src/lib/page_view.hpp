#pragma once
// The page view: a WebKitGTK view in a GTK window of its own that lives as a
// child of the engine's X11 window, over the node's rectangle. Built,
// placed, shown and driven on the engine's main thread; GTK is never given
// a main loop, the node's frame step pumps it (`pump_gtk`).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/page_rules.hpp"

namespace zembrook::webview {

template <class T>
using Result = std::expected<T, std::string>;

// Starts GTK on this thread once; the error text of the Part that failed.
Result<void> start_gtk();
bool gtk_started();
// Handles pending GTK events until none is left or `budget_us` passed.
void pump_gtk(std::int64_t budget_us);

struct PageViewSettings {
    Placement bounds;
    std::optional<std::string> data_folder;  // absent: the library's default
    bool transparent = false;
    std::optional<Rgba8> background;
    bool devtools = true;
    bool zoom_hotkeys = false;
    bool clipboard = true;
    bool incognito = false;
    bool autoplay = false;
    std::string user_agent;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> scripts;  // run at the start of every page, top frame only
    bool use_url = false;
    std::string url;
    std::string html;
};

// What the view tells its node. Called inside the GTK pump.
struct PageViewHandlers {
    std::function<void(const std::string& text)> message;
    std::function<void(bool started, const std::string& url)> load;
    std::function<void(const std::string& url)> navigation_refused;
    std::function<void(int reason)> process_failed;
};

// The engine window to build in: its X11 window and the engine's own X11
// connection (both from the engine's native handles).
struct ParentWindow {
    unsigned long window = 0;
    void* display = nullptr;
};

struct BuildError {
    bool window_handle = false;
    std::string text;
};

class PageView {
public:
    static std::expected<std::shared_ptr<PageView>, BuildError> build(const PageViewSettings& settings,
                                                                      PageViewHandlers handlers, ParentWindow parent);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    Result<void> set_bounds(Placement bounds);
    Result<void> set_visible(bool visible);
    Result<void> focus();
    Result<void> focus_parent();
    void evaluate(const std::string& script);
    void reload();
    void load_url(const std::string& url);
    void load_html(const std::string& html);
    void clear_browsing_data();
    void open_devtools();
    void close_devtools();
    bool devtools_open() const;
    void zoom(double factor);
    bool has_focus() const;
    // The X11 window of the view (for tests and the placement checks).
    unsigned long x_window() const;

    struct Impl;

private:
    explicit PageView(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zembrook::webview
