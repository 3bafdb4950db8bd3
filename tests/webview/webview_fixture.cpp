#include "webview/webview_fixture.hpp"

#include <gtest/gtest.h>

#include "support/wait.hpp"

// GTK's, WebKit's and fontconfig's one-time allocations live for the process;
// they are not ours to chase. Our own leaks still fail the tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\n"
           "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libfontconfig.so\n"
           "leak:libX11.so\nleak:libatk-bridge-2.0.so\nleak:libatspi.so\nleak:libdbus-1.so\nleak:libsoup-3.0.so\n"
           "leak:libharfbuzz.so\nleak:libpango\nleak:libcairo.so\nleak:libEGL\nleak:libGLX\nleak:libgbm\n";
}

namespace zembrook::test {

std::filesystem::path staged_webview_description() {
    return std::filesystem::path(std::getenv("ZEMBROOK_STAGE_DIR")) /
           "lib/Zembrook/vava662/editor-host/addons/zembrook_editor/zembrook_webview.gdextension";
}

namespace {
gdhost::HostOptions with_folders(gdhost::HostOptions options, const TempDir& dir) {
    options.res_folder = dir / "res";
    options.user_folder = dir / "user";
    std::filesystem::create_directories(options.res_folder);
    std::filesystem::create_directories(options.user_folder);
    return options;
}
}  // namespace

Engine::Engine(gdhost::HostOptions options) : host(std::make_unique<gdhost::Host>(with_folders(options, dir))) {}

bool Engine::load() {
    auto loaded = host->load(staged_webview_description());
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
    if (!loaded || !*loaded) return false;
    host->initialize();
    EXPECT_TRUE(host->missing.empty()) << *host->missing.begin();
    return true;
}

gdhost::Object* Engine::web_view(float x, float y, float w, float h, gdhost::Object* parent,
                                 const std::function<void(gdhost::Object*)>& before) {
    gdhost::Object* node = host->instantiate("WebView");
    if (!node) return nullptr;
    node->x = x;
    node->y = y;
    node->width = w;
    node->height = h;
    if (before) before(node);
    host->add_child(parent ? parent : host->root(), node);
    return node;
}

gdhost::Host::CallAnswer Engine::call(gdhost::Object* node, std::string_view method, std::vector<gdhost::Value> args) {
    return host->call(node, method, std::move(args));
}

std::vector<const gdhost::Emitted*> Engine::signals(std::string_view name) const {
    std::vector<const gdhost::Emitted*> out;
    for (const auto& e : host->emitted)
        if (e.signal == name) out.push_back(&e);
    return out;
}

bool Engine::has_message(std::string_view text) const {
    for (const auto& m : host->messages)
        if (m.text.find(text) != std::string::npos) return true;
    return false;
}

bool Engine::frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return wait_until([&] {
        host->frame();
        return done();
    }, limit);
}

}  // namespace zembrook::test
