#include "chats/startup.hpp"

#include <atomic>

namespace zembrook::chats {
namespace {

std::atomic<ipc::AppHandle*> g_chat_app{nullptr};

}  // namespace

void give_chat_app_handle(ipc::AppHandle& app) {
    ipc::AppHandle* expected = nullptr;
    g_chat_app.compare_exchange_strong(expected, &app);
}
ipc::AppHandle* chat_app_handle() { return g_chat_app; }

void start_chat_worker(ipc::AppHandle&) {}

}  // namespace zembrook::chats
