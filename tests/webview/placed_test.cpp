// The staged extension in the stand-in engine under a private X server: the
// view lives in the engine's X11 window at the node's rounded rectangle,
// follows moves, hiding and windows, shows its page, passes keys and clicks
// to the engine, talks with the page, serves res://, recovers, and refuses
// what a page may not do.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "webview/webview_fixture.hpp"

// Xlib last: its macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zembrook::test {
namespace {

using gdhost::Object;
using gdhost::Value;
using namespace std::chrono_literals;

// The test's own X connection, beside the engine's and GTK's.
struct XTestConnection {
    Display* display = XOpenDisplay(nullptr);
    ~XTestConnection() {
        if (display) XCloseDisplay(display);
    }
    struct Geometry {
        int x = 0, y = 0;
        unsigned width = 0, height = 0;
        Window parent = 0;
        int map_state = -1;
    };
    Geometry geometry(Window w) {
        Geometry g;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0, border = 0, depth = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return g;
        if (children) XFree(children);
        g.parent = parent;
        XGetGeometry(display, w, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, w, &attributes);
        g.map_state = attributes.map_state;
        return g;
    }
    std::vector<Window> children(Window w) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &parent, &list, &count) && list) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    }
    // The screen's colour at a point, as 0xRRGGBB.
    unsigned long pixel(int x, int y) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    }
    void click(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
        XSync(display, False);
    }
};

struct Placed : Engine {
    XTestConnection x;
    unsigned long (*x_window_of)(std::uint64_t) = nullptr;
    bool (*counts)(std::uint64_t, std::uint64_t*, std::uint64_t*) = nullptr;
    bool (*request)(std::uint64_t, std::uint8_t) = nullptr;

    Placed() : Placed(gdhost::HostOptions{}) {}
    explicit Placed(gdhost::HostOptions options) : Engine(options) {
        EXPECT_NE(x.display, nullptr);
    }
    bool start() {
        if (!load()) return false;
        x_window_of = reinterpret_cast<decltype(x_window_of)>(dlsym(host->library(), "zembrook_webview_test_x_window"));
        counts = reinterpret_cast<decltype(counts)>(dlsym(host->library(), "zembrook_webview_test_counts"));
        request = reinterpret_cast<decltype(request)>(dlsym(host->library(), "zembrook_webview_test_request_recovery"));
        return x_window_of && counts && request;
    }
    Window view(Object* node) { return x_window_of(node->id); }
    Object* page(float px, float py, float w, float h, const std::string& html, Object* parent = nullptr,
                 const std::function<void(Object*)>& before = {}) {
        Object* node = web_view(px, py, w, h, parent, [&](Object* n) {
            call(n, "set_html", {Value::string(html)});
            if (before) before(n);
        });
        EXPECT_TRUE(frames_until([&] { return !signals("page_load_finished").empty(); })) << "the page never loaded";
        return node;
    }
    // The texts the page sent as ipc_message.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto* e : signals("ipc_message")) out.push_back(e->args.at(0).as_string());
        return out;
    }
    bool message_arrives(const std::string& text, std::chrono::milliseconds limit = 30s) {
        return frames_until([&] {
            for (const auto& m : messages())
                if (m == text) return true;
            return false;
        }, limit);
    }
    bool geometry_is(Window w, int px, int py, unsigned width, unsigned height) {
        return frames_until([&] {
            auto g = x.geometry(w);
            return g.x == px && g.y == py && g.width == width && g.height == height;
        }, 10s);
    }
};

constexpr const char* kPlain = "<html><body style='margin:0'>page</body></html>";

TEST(WebViewPlaced, TheViewLivesUnderTheEngineWindowAtTheRoundedRectAndFollowsIt) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(40.5f, 30.4f, 300, 200, kPlain);
    const Window view = t.view(node);
    ASSERT_NE(view, 0u);
    const auto children = t.x.children(t.host->root()->x_window);
    EXPECT_NE(std::find(children.begin(), children.end(), view), children.end()) << "not a child of the engine window";
    EXPECT_TRUE(t.geometry_is(view, 41, 30, 300, 200));
    EXPECT_EQ(t.call(node, "failure").result.as_string(), "");

    t.host->set_rect(node, 100, 50.5f, 320.4f, 0);
    EXPECT_TRUE(t.geometry_is(view, 100, 51, 320, 1));
    t.host->set_visible(node, false);
    EXPECT_TRUE(t.frames_until([&] { return t.x.geometry(view).map_state == IsUnmapped; }, 10s));
    t.host->set_visible(node, true);
    EXPECT_TRUE(t.frames_until([&] { return t.x.geometry(view).map_state == IsViewable; }, 10s));

    // Frames of a shown node that did not move ask the view for nothing.
    for (int i = 0; i < 5; ++i) t.host->frame();
    std::uint64_t bounds = 0, visible = 0, bounds_after = 0, visible_after = 0;
    ASSERT_TRUE(t.counts(node->id, &bounds, &visible));
    for (int i = 0; i < 20; ++i) t.host->frame();
    ASSERT_TRUE(t.counts(node->id, &bounds_after, &visible_after));
    EXPECT_EQ(bounds_after, bounds);
    EXPECT_EQ(visible_after, visible);
    // A forced placement always calls; an unforced one on the same rect does not.
    EXPECT_EQ(t.call(node, "apply_placement", {Value::boolean(false)}).error.error, 0u);
    t.counts(node->id, &bounds_after, &visible_after);
    EXPECT_EQ(bounds_after, bounds);
    t.call(node, "apply_placement", {Value::boolean(true)});
    t.counts(node->id, &bounds_after, &visible_after);
    EXPECT_EQ(bounds_after, bounds + 1);
}

TEST(WebViewPlaced, LeavingTheTreeHidesReenteringKeepsTheWindowAnotherWindowRebuilds) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(10, 10, 200, 150, kPlain);
    const Window first = t.view(node);
    t.host->remove_child(node);
    EXPECT_TRUE(t.frames_until([&] { return t.x.geometry(first).map_state == IsUnmapped; }, 10s));
    t.host->add_child(t.host->root(), node);
    EXPECT_TRUE(t.frames_until([&] { return t.x.geometry(first).map_state == IsViewable; }, 10s));
    EXPECT_EQ(t.view(node), first);

    Object* other = t.host->add_window(400, 300);
    t.host->remove_child(node);
    t.host->add_child(other, node);
    const Window second = t.view(node);
    EXPECT_NE(second, first);
    EXPECT_TRUE(t.frames_until([&] { return t.x.geometry(second).parent == other->x_window; }, 10s));
}

TEST(WebViewPlaced, ASolidPageShowsItsColourInsideTheRectOnly) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(60, 40, 200, 120, "<html><body style='margin:0;background:#ff0000'></body></html>");
    ASSERT_TRUE(t.geometry_is(t.view(node), 60, 40, 200, 120));
    const std::pair<int, int> inside[] = {{61, 41}, {160, 100}, {258, 158}};
    EXPECT_TRUE(t.frames_until([&] {
        for (auto [px, py] : inside)
            if (t.x.pixel(px, py) != 0xFF0000) return false;
        return true;
    }, 20s)) << std::hex << t.x.pixel(160, 100);
    for (auto [px, py] : {std::pair{58, 100}, std::pair{262, 100}, std::pair{160, 38}, std::pair{160, 162}})
        EXPECT_NE(t.x.pixel(px, py), 0xFF0000u) << px << "," << py;
}

constexpr const char* kForwarding =
    "<html><body style='margin:0;height:100%'><script>"
    "window.addEventListener('load', () => window.ipc.postMessage('focus:' + document.hasFocus()));"
    "</script></body></html>";

TEST(WebViewPlaced, KeysAndClicksInTheViewReachTheEngineAndAClickOutsideTakesTheKeyboardBack) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(100, 80, 300, 200, kForwarding, nullptr,
                          [&](Object* n) { t.call(n, "set_forward_input_events", {Value::boolean(true)}); });
    Object* window = t.host->root();
    auto pushed = [&](std::string_view cls) {
        std::vector<Object*> out;
        for (const auto& e : window->pushed_input)
            if (Object* o = e.as_object(); o && o->class_name == cls) out.push_back(o);
        return out;
    };
    ASSERT_TRUE(t.frames_until([&] { return t.call(node, "page_has_focus").result.as_bool(); }, 10s));

    t.x.key(XK_a);
    ASSERT_TRUE(t.frames_until([&] { return pushed("InputEventKey").size() >= 2; }, 20s));
    auto keys = pushed("InputEventKey");
    EXPECT_EQ(keys[0]->props["keycode"].as_int(), 0x41);
    EXPECT_TRUE(keys[0]->props["pressed"].as_bool());
    EXPECT_FALSE(keys[1]->props["pressed"].as_bool());
    EXPECT_TRUE(t.host->window_keys.empty()) << "the key went to the engine window too";

    t.x.click(150, 130);
    ASSERT_TRUE(t.frames_until([&] { return pushed("InputEventMouseButton").size() >= 2; }, 20s));
    Object* press = pushed("InputEventMouseButton")[0];
    EXPECT_EQ(press->props["button_index"].as_int(), 1);
    EXPECT_TRUE(press->props["pressed"].as_bool());
    EXPECT_EQ(press->props["button_mask"].as_int(), 1);
    EXPECT_EQ(press->props["position"].as_floats(), (std::vector<float>{150, 130}));
    EXPECT_EQ(pushed("InputEventMouseButton")[1]->props["button_mask"].as_int(), 0);

    // A press in the engine window outside the node hands the keyboard back.
    t.x.click(20, 20);
    ASSERT_TRUE(t.frames_until([&] { return !t.call(node, "page_has_focus").result.as_bool(); }, 10s));
    const std::size_t before = pushed("InputEventKey").size();
    t.x.key(XK_b);
    EXPECT_TRUE(t.frames_until([&] { return !t.host->window_keys.empty(); }, 10s));
    EXPECT_EQ(pushed("InputEventKey").size(), before);
}

TEST(WebViewPlaced, HeldButtonsLastUntilReleasedOrTheNextPage) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(0, 0, 200, 100, kPlain, nullptr,
                          [&](Object* n) { t.call(n, "set_forward_input_events", {Value::boolean(true)}); });
    auto post = [&](const std::string& json) {
        t.call(node, "eval", {Value::string("window.ipc.postMessage('" + json + "')")});
    };
    auto motions = [&] {
        std::vector<std::int64_t> masks;
        for (const auto& e : t.host->root()->pushed_input)
            if (Object* o = e.as_object(); o && o->class_name == "InputEventMouseMotion")
                masks.push_back(o->props["button_mask"].as_int());
        return masks;
    };
    post(R"({"type":"_mouse_down","button":2})");
    post(R"({"type":"_mouse_move"})");
    ASSERT_TRUE(t.frames_until([&] { return motions().size() == 1; }));
    EXPECT_EQ(motions()[0], 2);
    t.call(node, "load_html", {Value::string(kPlain)});
    ASSERT_TRUE(t.frames_until([&] { return t.signals("page_load_finished").size() >= 2; }));
    post(R"({"type":"_mouse_move"})");
    ASSERT_TRUE(t.frames_until([&] { return motions().size() == 2; }));
    EXPECT_EQ(motions()[1], 0) << "a new page starts with no buttons held";
}

TEST(WebViewPlaced, AnotherClientHoldingButtonPressesDoesNotStopTheBuild) {
    Placed t;
    ASSERT_TRUE(t.start());
    Display* engine = t.host->display();
    const Window window = t.host->root()->x_window;
    // The engine selects everything but button presses, which another client holds.
    XSelectInput(engine, window, KeyPressMask | ExposureMask | StructureNotifyMask | SubstructureNotifyMask);
    XSync(engine, False);
    XSelectInput(t.x.display, window, ButtonPressMask);
    XSync(t.x.display, False);
    Object* node = t.page(10, 10, 100, 100, kPlain);
    EXPECT_EQ(t.call(node, "failure").result.as_string(), "");
    EXPECT_NE(t.view(node), 0u);
    XWindowAttributes attributes{};
    XGetWindowAttributes(engine, window, &attributes);
    EXPECT_EQ(attributes.your_event_mask & (SubstructureNotifyMask | SubstructureRedirectMask), 0);
    EXPECT_NE(attributes.your_event_mask & KeyPressMask, 0);
}

TEST(WebViewPlaced, NoWindowHandleFailsTheBuildAsWindowHandle) {
    Placed t({.no_native_handles = true});
    ASSERT_TRUE(t.start());
    Object* node = t.web_view(0, 0, 100, 100);
    EXPECT_EQ(t.call(node, "failure").result.as_string(), "window_handle");
    t.host->idle();
    ASSERT_EQ(t.signals("webview_failed").size(), 1u);
    EXPECT_EQ(t.signals("webview_failed")[0]->args.at(0).as_string(), "window_handle");
    EXPECT_TRUE(t.has_message("[zembrook_webview] could not create the view: "));
}

TEST(WebViewPlaced, TheBuildTakesScriptsInOrderAndMakesAPrivateDataFolder) {
    Placed t;
    ASSERT_TRUE(t.start());
    t.page(0, 0, 200, 100,
           "<html><body><script>window.addEventListener('load', () => window.ipc.postMessage("
           "'order:' + window.order.join(',')));</script></body></html>",
           nullptr, [&](Object* n) {
               t.call(n, "set_initialization_scripts",
                      {Value::packed_strings({"window.order = ['a'];", "", "window.order.push('b');"})});
               t.call(n, "set_data_directory", {Value::string("user://web-data/chat")});
           });
    EXPECT_TRUE(t.message_arrives("order:a,b"));
    struct stat info{};
    ASSERT_EQ(::stat((t.dir / "user/web-data/chat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WebViewPlaced, AHeaderThatIsNotAStringStopsTheBuildQuietly) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.web_view(0, 0, 100, 100, nullptr, [&](Object* n) {
        t.call(n, "set_url", {Value::string("res://index.html")});
        t.call(n, "set_headers", {Value::dictionary({{Value::string("X-Count"), Value::integer(5)}})});
    });
    t.host->idle();
    EXPECT_EQ(t.view(node), 0u);
    EXPECT_EQ(t.call(node, "failure").result.as_string(), "");
    EXPECT_TRUE(t.signals("webview_failed").empty());
    EXPECT_TRUE(t.has_message("a headers entry must be a String key and value, not String and int"));
}

TEST(WebViewPlaced, PostedMessagesReachThePageAndOnlyTheTopFrameCanPost) {
    Placed t;
    ASSERT_TRUE(t.start());
    Object* node = t.page(0, 0, 300, 200,
                          "<html><body><script>"
                          "document.addEventListener('message', (e) => window.ipc.postMessage('echo:' + e.detail));"
                          "</script>"
                          "<iframe sandbox='allow-scripts' onload=\"window.ipc.postMessage('frame-loaded')\" srcdoc=\""
                          "<script>for (const post of [() => window.ipc.postMessage('from-frame'),"
                          " () => parent.ipc.postMessage('from-parent'),"
                          " () => window.webkit.messageHandlers.ipc.postMessage('from-handler')]) {"
                          " try { post(); } catch (e) {} }</script>\"></iframe></body></html>");
    ASSERT_TRUE(t.message_arrives("frame-loaded"));
    const std::string text = "a\"b\\c\nd </script> é";
    t.call(node, "post_message", {Value::string(text)});
    ASSERT_TRUE(t.message_arrives("echo:" + text));
    for (const auto& m : t.messages()) EXPECT_EQ(m.find("from-"), std::string::npos) << m;
}

TEST(WebViewPlaced, ProjectFilesAreServedWithRangesRedirectsAndNoEscape) {
    Placed t;
    ASSERT_TRUE(t.start());
    std::string clip(1000, '\0');
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<char>('a' + i % 26);
    write_file(t.dir / "res/web/clip.bin", clip);
    write_file(t.dir / "res/web/index.html",
               "<html><body><script>(async () => {"
               "const get = async (url, range) => { try { const r = await fetch(url, range ? {headers: {Range: range}} : {});"
               " return r.status + ' ' + (r.headers.get('content-range') || '-') + ' ' + (await r.text()); }"
               " catch (e) { return 'failed ' + e; } };"
               "window.ipc.postMessage('range:' + await get('res://web/clip.bin', 'bytes=10-19'));"
               "window.ipc.postMessage('one:' + await get('res://web/clip.bin', 'bytes=0-0'));"
               "window.ipc.postMessage('past:' + await get('res://web/clip.bin', 'bytes=1000-'));"
               "})();</script></body></html>");
    Object* node = t.web_view(0, 0, 300, 200, nullptr,
                              [&](Object* n) { t.call(n, "set_url", {Value::string("res://web/index.html")}); });
    ASSERT_TRUE(t.frames_until([&] { return t.messages().size() >= 3; }));
    const auto got = t.messages();
    EXPECT_EQ(got[0], "range:206 bytes 10-19/1000 klmnopqrst");
    EXPECT_EQ(got[1], "one:206 bytes 0-0/1000 a");
    EXPECT_EQ(got[2], "past:416 bytes */1000 ");

    // A folder without its slash comes back through the redirect page; the
    // backslashes of a res:// address are slashes to load_url.
    write_file(t.dir / "res/web/app/index.html", "<p>app</p>");
    t.call(node, "load_url", {Value::string("res://web\\app")});
    EXPECT_TRUE(t.frames_until([&] {
        for (const auto* e : t.signals("page_load_finished"))
            if (e->args.at(0).as_string() == "res://web/app/") return true;
        return false;
    }));
}

std::vector<pid_t> web_processes() {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (line.find("(WebKitWebProces") == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) out.push_back(pid);
    }
    if (proc) closedir(proc);
    return out;
}

TEST(WebViewPlaced, RequestsAndAKilledWebProcessRecoverThePage) {
    Placed t;
    ASSERT_TRUE(t.start());
    write_file(t.dir / "res/web/index.html", kPlain);
    Object* node = t.web_view(0, 0, 200, 100, nullptr,
                              [&](Object* n) { t.call(n, "set_url", {Value::string("res://web/index.html")}); });
    ASSERT_TRUE(t.frames_until([&] { return !t.signals("page_load_finished").empty(); }));
    const Window first = t.view(node);
    ASSERT_TRUE(t.request(node->id, 1));
    ASSERT_TRUE(t.frames_until([&] { return t.signals("page_load_finished").size() >= 2; }));
    ASSERT_EQ(t.signals("webview_recovered").size(), 1u);
    EXPECT_EQ(t.signals("webview_recovered")[0]->args.at(0).as_string(), "reloaded");

    ASSERT_TRUE(t.request(node->id, 2));
    t.host->frame();
    ASSERT_EQ(t.signals("webview_recovered").size(), 2u);
    EXPECT_EQ(t.signals("webview_recovered")[1]->args.at(0).as_string(), "rebuilt");
    EXPECT_NE(t.view(node), first);
    ASSERT_TRUE(t.frames_until([&] { return t.signals("page_load_finished").size() >= 3; }));

    const auto processes = web_processes();
    ASSERT_FALSE(processes.empty());
    for (pid_t pid : processes) kill(pid, SIGKILL);
    ASSERT_TRUE(t.frames_until([&] { return !t.signals("webview_process_failed").empty(); }));
    const auto* failed = t.signals("webview_process_failed")[0];
    EXPECT_EQ(failed->args.at(0).as_int(), 1);
    EXPECT_EQ(failed->args.at(1).as_int(), 0) << "crashed";
    EXPECT_EQ(failed->args.at(2).as_int(), 0);
    EXPECT_TRUE(t.frames_until([&] { return t.signals("webview_recovered").size() >= 3; }));
    EXPECT_TRUE(t.frames_until([&] { return t.signals("page_load_finished").size() >= 4; })) << "the page came back";
}

TEST(WebViewPlaced, APageCannotLeaveForAnotherOriginOrOpenWindows) {
    Placed t;
    ASSERT_TRUE(t.start());
    t.page(0, 0, 200, 100,
           "<html><body><script>"
           "document.addEventListener('message', (e) => {"
           "  if (e.detail === 'open') window.open('http://127.0.0.1:48999/popup');"
           "  if (e.detail === 'leave') location.href = 'http://127.0.0.1:48999/elsewhere';"
           "  if (e.detail === 'ping') window.ipc.postMessage('still-here');"
           "});</script></body></html>");
    Object* node = t.host->root()->children.back();
    t.call(node, "post_message", {Value::string("leave")});
    ASSERT_TRUE(t.frames_until([&] { return !t.signals("navigation_refused").empty(); }));
    EXPECT_EQ(t.signals("navigation_refused")[0]->args.at(0).as_string(), "http://127.0.0.1:48999/elsewhere");
    t.call(node, "post_message", {Value::string("open")});
    ASSERT_TRUE(t.frames_until([&] { return t.signals("navigation_refused").size() >= 2; }));
    EXPECT_EQ(t.signals("navigation_refused")[1]->args.at(0).as_string(), "http://127.0.0.1:48999/popup");
    t.call(node, "post_message", {Value::string("ping")});
    EXPECT_TRUE(t.message_arrives("still-here"));
}

}  // namespace
}  // namespace zembrook::test
