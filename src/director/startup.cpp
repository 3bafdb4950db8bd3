#include "director/startup.hpp"

#include <cstdio>
#include <mutex>

#include "base/once_slot.hpp"
#include "director/chat_history.hpp"
#include "director/director_runtime_proof.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook {
namespace {

std::mutex g_notifiers_lock;  // guards g_notifiers
TurnNotifiers g_notifiers;

OnceSlot<std::filesystem::path> g_dotnet_folder;
OnceSlot<std::filesystem::path> g_csharp_folder;

}  // namespace

void install_turn_notifiers(TurnNotifiers notifiers) {
    std::lock_guard lock(g_notifiers_lock);
    g_notifiers = std::move(notifiers);
}

void notify_turn_streamed(const std::string& chat_id) {
    std::function<void(const std::string&)> notify;
    {
        std::lock_guard lock(g_notifiers_lock);
        notify = g_notifiers.turn_streamed;
    }
    if (notify) notify(chat_id);
}

void send_ai_on_machine_notice_once(const std::filesystem::path&) {}

void warm_director_runtime(const std::filesystem::path& resources_folder, const std::filesystem::path&,
                           const std::filesystem::path&) {
    auto proof = prove_director_runtime(resources_folder);
    if (!proof) std::fprintf(stderr, "director_runtime_warm_failed:%s\n", proof.error().c_str());
}

Status recover_director_history(const std::filesystem::path& db_path, const std::filesystem::path& data_folder) {
    return director::recover_director_history(db_path, data_folder);
}

void remember_dotnet_data_folder(const std::filesystem::path& folder) { g_dotnet_folder.set(folder); }
void remember_csharp_tools_data_folder(const std::filesystem::path& folder) { g_csharp_folder.set(folder); }
std::optional<std::filesystem::path> dotnet_data_folder() { return g_dotnet_folder.get(); }
std::optional<std::filesystem::path> csharp_tools_data_folder() { return g_csharp_folder.get(); }

void note_app_opened(const std::filesystem::path& db_path) { queue_app_opened(db_path); }

}  // namespace zembrook
