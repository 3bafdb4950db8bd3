#pragma once
// The staged webview extension in our stand-in engine host: a fresh host with
// its own res:// and user:// folders, the library loaded through the staged
// description file and initialized, and helpers to make nodes and run frames
// until something happens.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {

std::filesystem::path staged_webview_description();

struct Engine {
    TempDir dir{"zembrook-webview"};
    std::unique_ptr<gdhost::Host> host;

    explicit Engine(gdhost::HostOptions options = {});
    // Loads and initializes the staged extension; false when the entry said no.
    bool load();
    // A WebView node at the rectangle under `parent` (the root window by
    // default); `before` runs on it before it enters the tree.
    gdhost::Object* web_view(float x, float y, float w, float h, gdhost::Object* parent = nullptr,
                             const std::function<void(gdhost::Object*)>& before = {});
    gdhost::Host::CallAnswer call(gdhost::Object* node, std::string_view method, std::vector<gdhost::Value> args = {});
    // The signals of that name emitted so far.
    std::vector<const gdhost::Emitted*> signals(std::string_view name) const;
    bool has_message(std::string_view text) const;
    // Runs frames until `done`, at most `limit` times the test time factor
    // (support/time_scale.hpp): a page load takes seconds alone but far more
    // on a loaded machine.
    bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));
};

}  // namespace zembrook::test
