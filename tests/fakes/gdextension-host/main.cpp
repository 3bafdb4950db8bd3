// gdextension-host <description.gdextension> [--version 4.3] [--headless] [--frames N]
//
// Loads an engine extension as the engine would, initializes it to the
// Scene level, prints what it registered, creates one node of each class
// under the root window, runs N frames and prints the signals and messages.
// Exit status: 0 when the entry answered true, 2 when it answered false, 1
// on a load failure or an interface function the host lacks.

#include <cstdio>
#include <cstring>
#include <string>

#include "host.hpp"

int main(int argc, char** argv) {
    using namespace zembrook::gdhost;
    if (argc < 2) {
        std::fprintf(stderr, "usage: gdextension-host <description> [--version M.m] [--headless] [--frames N]\n");
        return 1;
    }
    HostOptions options;
    int frames = 1;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version") && i + 1 < argc) {
            std::sscanf(argv[++i], "%u.%u", &options.major, &options.minor);
        } else if (!std::strcmp(argv[i], "--headless")) {
            options.display_name = "headless";
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        }
    }
    Host host(options);
    auto loaded = host.load(argv[1]);
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error().c_str());
        return 1;
    }
    if (!*loaded) {
        std::printf("entry: false\n");
        return host.missing.empty() ? 2 : 1;
    }
    std::printf("entry: true\n");
    host.initialize();
    std::vector<std::string> names;
    for (const auto& c : host.classes) {
        names.push_back(c->name);
        std::printf("class %s : %s\n", c->name.c_str(), c->parent.c_str());
        for (const auto& item : c->order) std::printf("  %s\n", item.c_str());
    }
    for (const auto& name : names) {
        if (Object* node = host.instantiate(name)) {
            node->width = 320;
            node->height = 240;
            host.add_child(host.root(), node);
        }
    }
    for (int i = 0; i < frames; ++i) host.frame();
    for (const auto& e : host.emitted) {
        std::printf("signal %s", e.signal.c_str());
        for (const auto& a : e.args) std::printf(" %s", a.describe().c_str());
        std::printf("\n");
    }
    for (const auto& m : host.messages) std::printf("%s %s\n", m.error ? "error" : "warning", m.text.c_str());
    for (const auto& name : host.missing) std::printf("missing %s\n", name.c_str());
    return host.missing.empty() ? 0 : 1;
}
