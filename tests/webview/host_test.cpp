// The staged extension in the stand-in engine, without a display: loading
// through the staged description file, the class the engine sees, defaults,
// both call forms, failed calls, the headless display server, and a missing
// X display.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <thread>

#include "webview/webview_fixture.hpp"

namespace zembrook::test {
namespace {

using gdhost::Value;
namespace gdx = webview::gdx;

struct Prop {
    const char* name;
    gdx::VariantType type;
};
const Prop kProps[] = {
    {"url", gdx::kString},          {"html", gdx::kString},         {"data_directory", gdx::kString},
    {"transparent", gdx::kBool},    {"background_color", gdx::kColor}, {"devtools", gdx::kBool},
    {"headers", gdx::kDictionary},  {"user_agent", gdx::kString},   {"zoom_hotkeys", gdx::kBool},
    {"clipboard", gdx::kBool},      {"incognito", gdx::kBool},      {"focused_when_created", gdx::kBool},
    {"forward_input_events", gdx::kBool}, {"autoplay", gdx::kBool}, {"additional_browser_args", gdx::kString},
    {"browser_accelerator_keys", gdx::kBool}, {"initialization_scripts", gdx::kPackedStringArray},
};

struct Method {
    const char* name;
    std::vector<std::pair<const char*, gdx::VariantType>> args;
    gdx::VariantType result;
    bool is_const;
};
const Method kMethods[] = {
    {"failure", {}, gdx::kString, true},
    {"apply_placement", {{"force", gdx::kBool}}, gdx::kNil, false},
    {"create_webview", {}, gdx::kNil, false},
    {"post_message", {{"message", gdx::kString}}, gdx::kNil, false},
    {"eval", {{"script", gdx::kString}}, gdx::kNil, false},
    {"load_html", {{"html", gdx::kString}}, gdx::kNil, false},
    {"load_url", {{"url", gdx::kString}}, gdx::kNil, false},
    {"reload", {}, gdx::kNil, false},
    {"clear_all_browsing_data", {}, gdx::kNil, false},
    {"open_devtools", {}, gdx::kNil, false},
    {"close_devtools", {}, gdx::kNil, false},
    {"is_devtools_open", {}, gdx::kBool, true},
    {"zoom", {{"scale_factor", gdx::kFloat}}, gdx::kNil, false},
    {"focus", {}, gdx::kNil, false},
    {"focus_parent", {}, gdx::kNil, false},
    {"page_has_focus", {}, gdx::kBool, true},
};

const std::pair<const char*, std::vector<std::pair<const char*, gdx::VariantType>>> kSignals[] = {
    {"ipc_message", {{"message", gdx::kString}}},
    {"page_load_started", {{"url", gdx::kString}}},
    {"page_load_finished", {{"url", gdx::kString}}},
    {"webview_recovered", {{"how", gdx::kString}}},
    {"webview_process_failed", {{"kind", gdx::kInt}, {"reason", gdx::kInt}, {"exit_code", gdx::kInt}}},
    {"webview_failed", {{"reason", gdx::kString}}},
    {"navigation_refused", {{"url", gdx::kString}}},
    {"files_dragged", {{"kind", gdx::kString}, {"paths", gdx::kPackedStringArray}, {"position", gdx::kVector2}}},
};

gdhost::PropertyRecord plain(const char* name, gdx::VariantType type) {
    const bool list = type == gdx::kPackedStringArray;
    return {name, type, "", list ? 23u : 0u, list ? "4:" : "", 6};
}

TEST(WebViewHost, TheStagedLibraryRegistersTheClassAsTheEngineExpects) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    const gdhost::ClassRecord* cls = engine.host->find_class("WebView");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->parent, "Control");
    EXPECT_EQ(engine.host->init.minimum_level, gdx::kLevelScene);
    EXPECT_TRUE(cls->info.is_exposed);
    EXPECT_FALSE(cls->info.is_virtual || cls->info.is_abstract || cls->info.is_runtime);
    EXPECT_TRUE(cls->info.create_instance_func && cls->info.free_instance_func && cls->info.notification_func &&
                cls->info.get_virtual_func);

    std::vector<std::string> order;
    for (const auto& p : kProps) {
        order.push_back(std::string("method:get_") + p.name);
        order.push_back(std::string("method:set_") + p.name);
        order.push_back(std::string("property:") + p.name);
    }
    for (const auto& m : kMethods) order.push_back(std::string("method:") + m.name);
    for (const auto& [name, params] : kSignals) order.push_back(std::string("signal:") + name);
    EXPECT_EQ(cls->order, order);

    for (std::size_t i = 0; i < std::size(kProps); ++i) {
        const auto& [property, accessors] = cls->properties[i];
        EXPECT_EQ(property, plain(kProps[i].name, kProps[i].type)) << kProps[i].name;
        EXPECT_EQ(accessors.first, std::string("set_") + kProps[i].name);
        EXPECT_EQ(accessors.second, std::string("get_") + kProps[i].name);
        const auto* get = cls->method(std::string("get_") + kProps[i].name);
        const auto* set = cls->method(std::string("set_") + kProps[i].name);
        ASSERT_TRUE(get && set);
        EXPECT_EQ(get->flags, 5u);
        EXPECT_TRUE(get->has_return && get->arguments.empty());
        EXPECT_EQ(get->result->type, kProps[i].type);
        EXPECT_EQ(set->flags, 1u);
        EXPECT_FALSE(set->has_return);
        ASSERT_EQ(set->arguments.size(), 1u);
        EXPECT_EQ(set->arguments[0], plain(kProps[i].name, kProps[i].type));
    }
    for (const auto& m : kMethods) {
        const auto* got = cls->method(m.name);
        ASSERT_NE(got, nullptr) << m.name;
        EXPECT_EQ(got->flags, m.is_const ? 5u : 1u) << m.name;
        EXPECT_EQ(got->has_return, m.result != gdx::kNil) << m.name;
        if (m.result != gdx::kNil) {
            EXPECT_EQ(got->result->type, m.result) << m.name;
        }
        EXPECT_EQ(got->default_argument_count, 0u);
        ASSERT_EQ(got->arguments.size(), m.args.size()) << m.name;
        for (std::size_t a = 0; a < m.args.size(); ++a)
            EXPECT_EQ(got->arguments[a], plain(m.args[a].first, m.args[a].second)) << m.name;
    }
    EXPECT_EQ(cls->method("zoom")->metadata, std::vector<std::uint32_t>{10});
    for (const auto& [name, params] : kSignals) {
        const auto* got = cls->signal(name);
        ASSERT_NE(got, nullptr) << name;
        ASSERT_EQ(got->size(), params.size()) << name;
        for (std::size_t a = 0; a < params.size(); ++a) EXPECT_EQ((*got)[a], plain(params[a].first, params[a].second)) << name;
    }
}

TEST(WebViewHost, AnOlderEngineGetsFalseAndNoClass) {
    Engine engine({.minor = 3, .display_name = "headless"});
    auto loaded = engine.host->load(staged_webview_description());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_FALSE(*loaded);
    engine.host->initialize();
    EXPECT_EQ(engine.host->find_class("WebView"), nullptr);
    EXPECT_TRUE(engine.host->missing.empty());
    EXPECT_TRUE(engine.has_message("older than 4.4"));
}

TEST(WebViewHost, VirtualMethodsAnswerOnlyTheirNameAndHash) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    const auto& cls = *engine.host->find_class("WebView");
    const std::tuple<const char*, std::uint32_t, bool> cases[] = {
        {"_ready", 3218959716u, true},      {"_enter_tree", 3218959716u, true}, {"_exit_tree", 3218959716u, true},
        {"_process", 373806689u, true},     {"_input", 3754044979u, true},      {"_ready", 1u, false},
        {"_process", 3218959716u, false},   {"_physics_process", 373806689u, false},
    };
    for (const auto& [name, hash, found] : cases)
        EXPECT_EQ(engine.host->lookup_virtual(cls, name, hash) != nullptr, found) << name << " " << hash;
}

TEST(WebViewHost, PropertiesKeepTheirDefaultsAndValuesThroughBothCallForms) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.host->instantiate("WebView");
    auto get = [&](const char* name) { return engine.call(node, std::string("get_") + name).result; };

    EXPECT_EQ(get("data_directory").as_string(), "user://");
    for (const char* on : {"devtools", "clipboard", "focused_when_created"}) EXPECT_TRUE(get(on).as_bool()) << on;
    for (const char* off : {"transparent", "zoom_hotkeys", "incognito", "forward_input_events", "autoplay",
                            "browser_accelerator_keys"})
        EXPECT_FALSE(get(off).as_bool()) << off;
    EXPECT_EQ(get("background_color").as_floats(), (std::vector<float>{1, 1, 1, 1}));
    for (const char* empty : {"url", "html", "user_agent", "additional_browser_args"}) EXPECT_EQ(get(empty).as_string(), "") << empty;
    EXPECT_TRUE(get("headers").as_dictionary()->empty());
    EXPECT_TRUE(get("initialization_scripts").as_packed_strings().empty());

    // The pointer form: a String in, a String out.
    auto url = engine.host->owned(Value::string("res://addons/chat/index.html"));
    engine.host->ptrcall(node, "set_url", {url->bytes}, nullptr);
    gdhost::Host::Owned got(gdx::kString);
    engine.host->ptrcall(node, "get_url", {}, got.bytes);
    EXPECT_EQ(got.value().as_string(), "res://addons/chat/index.html");
    EXPECT_EQ(get("url").as_string(), "res://addons/chat/index.html");
    gdx::Boolean off = 0;
    engine.host->ptrcall(node, "set_devtools", {&off}, nullptr);
    EXPECT_FALSE(get("devtools").as_bool());

    // The dictionary is shared: a change through the getter's handle is the node's.
    Value headers = get("headers");
    headers.as_dictionary()->push_back({Value::string("X-Token"), Value::string("1")});
    EXPECT_EQ(get("headers").as_dictionary()->size(), 1u);
    // The string list is a value: the node keeps what it was given.
    EXPECT_EQ(engine.call(node, "set_initialization_scripts", {Value::packed_strings({"a", "", "b"})}).error.error, 0u);
    EXPECT_EQ(get("initialization_scripts").as_packed_strings(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(engine.call(node, "set_additional_browser_args", {Value::string("--x")}).error.error, 0u);
    EXPECT_EQ(get("additional_browser_args").as_string(), "--x");
    EXPECT_TRUE(engine.host->missing.empty());
}

TEST(WebViewHost, AWrongVariantCallFailsWithTheExtensionsCodeAndRunsNothing) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.host->instantiate("WebView");
    struct Case {
        const char* method;
        std::vector<Value> args;
        const char* says;
    };
    const Case cases[] = {
        {"set_devtools", {}, "WebView.set_devtools: expected 1 arguments, got 0"},
        {"post_message", {Value::object(node)}, "WebView.post_message: argument message should be String, not Object"},
        {"post_message", {Value::string("a"), Value::string("b")}, "expected 1 arguments, got 2"},
        {"set_url", {Value::integer(5)}, "argument url should be String, not int"},
        {"failure", {Value::string("x")}, "expected 0 arguments, got 1"},
    };
    for (const auto& c : cases) {
        engine.host->messages.clear();
        auto answer = engine.call(node, c.method, c.args);
        EXPECT_EQ(answer.error.error, 1337u) << c.method;
        EXPECT_EQ(answer.error.argument, 0) << c.method;
        EXPECT_TRUE(engine.has_message(c.says)) << c.method << ": " << (engine.host->messages.empty() ? "" : engine.host->messages[0].text);
    }
    EXPECT_TRUE(engine.call(node, "get_devtools").result.as_bool());
    EXPECT_EQ(engine.call(node, "get_url").result.as_string(), "");
    // The engine's strict conversions still apply: an int for the float of zoom.
    EXPECT_EQ(engine.call(node, "zoom", {Value::integer(2)}).error.error, 0u);
    EXPECT_EQ(engine.call(node, "set_transparent", {Value::integer(1)}).error.error, 0u);
    EXPECT_TRUE(engine.call(node, "get_transparent").result.as_bool());
}

TEST(WebViewHost, ACallFromAnotherThreadIsRefused) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.host->instantiate("WebView");
    gdhost::Host::CallAnswer answer{{}, {}};
    std::thread other([&] { answer = engine.call(node, "set_url", {Value::string("http://elsewhere/")}); });
    other.join();
    EXPECT_EQ(answer.error.error, 1337u);
    EXPECT_TRUE(engine.has_message("off the engine's main thread"));
    EXPECT_EQ(engine.call(node, "get_url").result.as_string(), "");
}

TEST(WebViewHost, UnderTheHeadlessDisplayServerNothingIsBuilt) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.web_view(0, 0, 200, 100);
    for (int i = 0; i < 3; ++i) engine.host->frame();
    EXPECT_EQ(engine.call(node, "failure").result.as_string(), "");
    for (const char* method : {"reload", "clear_all_browsing_data", "open_devtools", "close_devtools", "focus",
                               "focus_parent", "create_webview"})
        EXPECT_EQ(engine.call(node, method).error.error, 0u) << method;
    for (const char* method : {"post_message", "eval", "load_url", "load_html"})
        EXPECT_EQ(engine.call(node, method, {Value::string("x")}).error.error, 0u) << method;
    EXPECT_EQ(engine.call(node, "zoom", {Value::real(1.5)}).error.error, 0u);
    EXPECT_EQ(engine.call(node, "apply_placement", {Value::boolean(true)}).error.error, 0u);
    EXPECT_FALSE(engine.call(node, "is_devtools_open").result.as_bool());
    EXPECT_FALSE(engine.call(node, "page_has_focus").result.as_bool());
    engine.host->notify(node, 40);
    engine.host->notify(node, 1009);
    engine.host->idle();
    EXPECT_TRUE(engine.host->emitted.empty());
    EXPECT_TRUE(engine.host->messages.empty()) << engine.host->messages[0].text;
}

TEST(WebViewHost, DeclaredSignalsFireOnlyWhenAScriptEmitsThem) {
    Engine engine({.display_name = "headless"});
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.web_view(0, 0, 10, 10);
    for (int i = 0; i < 3; ++i) engine.host->frame();
    EXPECT_TRUE(engine.host->emitted.empty());
    Value self = Value::object(node);
    gdx::CallError error{};
    engine.host->invoke(self, "emit_signal",
                        {Value::string_name("files_dragged"), Value::string("files"), Value::packed_strings({"/a"}),
                         Value::vector2(1, 2)},
                        error);
    EXPECT_EQ(error.error, 0u);
    engine.host->invoke(self, "emit_signal", {Value::string_name("navigation_refused"), Value::string("http://x/")}, error);
    engine.host->invoke(self, "emit_signal",
                        {Value::string_name("webview_process_failed"), Value::integer(1), Value::integer(2), Value::integer(3)},
                        error);
    EXPECT_EQ(engine.signals("files_dragged").size(), 1u);
    EXPECT_EQ(engine.signals("navigation_refused").size(), 1u);
    EXPECT_EQ(engine.signals("webview_process_failed").size(), 1u);
}

TEST(WebViewHost, WithoutADisplayGtkFailsAndTheSignalWaitsForIdle) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    Engine engine;
    ASSERT_TRUE(engine.load());
    gdhost::Object* node = engine.web_view(0, 0, 200, 100, nullptr, [&](gdhost::Object* n) {
        engine.call(n, "set_url", {Value::string("res://a.html")});
        engine.call(n, "set_html", {Value::string("<p>")});
    });
    EXPECT_EQ(engine.call(node, "failure").result.as_string(), "gtk_init");
    EXPECT_TRUE(engine.signals("webview_failed").empty()) << "signals leave at idle time";
    EXPECT_TRUE(engine.has_message("[zembrook_webview] both url and html are set; the url wins"));
    EXPECT_TRUE(engine.has_message("[zembrook_webview] could not start GTK: Failed to initialize GTK"));
    engine.host->idle();
    auto failed = engine.signals("webview_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->args.at(0).as_string(), "gtk_init");

    using RequestFn = bool (*)(std::uint64_t, std::uint8_t);
    auto request = reinterpret_cast<RequestFn>(dlsym(engine.host->library(), "zembrook_webview_test_request_recovery"));
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request(node->id, 1));
    engine.host->frame();
    ASSERT_TRUE(request(node->id, 2));
    engine.host->frame();
    auto recovered = engine.signals("webview_recovered");
    ASSERT_EQ(recovered.size(), 2u);
    EXPECT_EQ(recovered[0]->args.at(0).as_string(), "reloaded");
    EXPECT_EQ(recovered[1]->args.at(0).as_string(), "failed");
    EXPECT_EQ(engine.signals("webview_failed").size(), 2u);
    engine.host->frame();
    EXPECT_EQ(engine.signals("webview_recovered").size(), 2u) << "a request is carried out once";
}

}  // namespace
}  // namespace zembrook::test
