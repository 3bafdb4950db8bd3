#include "ipc/global_app_handle.hpp"

#include <atomic>

namespace zembrook::ipc {
namespace {

std::atomic<AppHandle*> g_app{nullptr};

}  // namespace

bool install_global_app_handle(AppHandle& app) {
    AppHandle* none = nullptr;
    return g_app.compare_exchange_strong(none, &app, std::memory_order_acq_rel);
}

AppHandle* global_app_handle() { return g_app.load(std::memory_order_acquire); }

}  // namespace zembrook::ipc
