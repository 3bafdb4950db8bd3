#include "app/bridge_host.hpp"

#include "app/command_bridge.hpp"
#include "base/app_version.hpp"
#include "editor/open_editor.hpp"
#include "embedded/asset_store.hpp"
#include "ipc/event_bus.hpp"
#include "shell/shell.hpp"

namespace zembrook::app {
namespace {

constexpr std::string_view kMainWindow = "main";

class AppBridgeHost final : public bridge::BridgeHost {
public:
    explicit AppBridgeHost(shell::App& app) : app_(app) {}

    std::string host_version() override { return std::string(kAppVersion); }

    std::string host_mode() override {
        return std::string(open_editor() ? bridge::kEditorDockHostMode : bridge::kAppWindowHostMode);
    }

    std::optional<bridge::BridgeAsset> find_asset(std::string_view path) override {
        const auto& store = embedded::AssetStore::embedded();
        std::string key(1, '/');
        key += path;
        auto body = store.read(key);
        if (!body) {
            key = "/index.html";  // the entry page for a path it does not know
            body = store.read(key);
        }
        if (!body) return std::nullopt;
        auto type = embedded::asset_content_type(key, *body);
        return bridge::BridgeAsset{std::move(*body), std::move(type)};
    }

    // The call runs on the main thread as the main window's own, so every
    // check the surface makes of the calling window applies to it.
    void invoke_command(std::string name, codec::Json args, bridge::InvokeResponder responder) override {
        auto shared = std::make_shared<bridge::InvokeResponder>(std::move(responder));
        app_.post_to_main([this, name = std::move(name), args = std::move(args), shared]() mutable {
            if (!app_.has_window(kMainWindow)) {
                (*shared)({bridge::InvokeAnswer::Kind::error, {}, codec::Json("app_window_missing")});
                return;
            }
            invoke_from_window(app_, std::string(kMainWindow), std::move(name), std::move(args),
                               [shared](ipc::CommandAnswer answer) {
                                   if (answer.ok) {
                                       (*shared)({bridge::InvokeAnswer::Kind::json, std::move(answer.json), {}});
                                       return;
                                   }
                                   auto value = codec::Json::parse(answer.json);
                                   (*shared)({bridge::InvokeAnswer::Kind::error, {},
                                              value ? std::move(*value) : codec::Json(answer.json)});
                               });
        });
    }

    std::optional<std::pair<std::string, std::string>> open_editor() override {
        auto open = editor::get_open_editor_project();
        if (!open) return std::nullopt;
        return std::pair{open->project.string(), open->chat_id};
    }
    std::optional<std::string> editor_project_for_pid(std::uint32_t pid) override {
        return editor::get_editor_host_text_for_pid(pid);
    }

    std::uint64_t listen_any(std::string name, std::function<void(std::string_view)> handler) override {
        return ipc::event_bus().listen(std::move(name), std::move(handler));
    }
    void unlisten(std::uint64_t id) override { ipc::event_bus().remove_sink(id); }

private:
    shell::App& app_;
};

}  // namespace

std::shared_ptr<bridge::BridgeHost> new_bridge_host(shell::App& app) { return std::make_shared<AppBridgeHost>(app); }

}  // namespace zembrook::app
