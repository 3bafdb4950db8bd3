#include "export/export_cancel_flags.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zembrook {
namespace {

// Each access holds the mutex only for its append, removal or raising.
struct FlagList {
    std::mutex lock;
    std::vector<ExportCancelFlag> flags;
};

FlagList& flag_list() {
    static FlagList list;
    return list;
}

}  // namespace

ReleaseExportCancelRegistration& ReleaseExportCancelRegistration::operator=(
    ReleaseExportCancelRegistration&& other) noexcept {
    if (this != &other) {
        release();
        flag_ = std::move(other.flag_);
    }
    return *this;
}

ReleaseExportCancelRegistration::~ReleaseExportCancelRegistration() { release(); }

void ReleaseExportCancelRegistration::release() {
    if (!flag_) return;
    auto& list = flag_list();
    std::lock_guard guard(list.lock);
    auto it = std::find(list.flags.begin(), list.flags.end(), flag_);
    if (it != list.flags.end()) list.flags.erase(it);
}

ReleaseExportCancelRegistration register_release_export_cancel_flag() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto& list = flag_list();
    {
        std::lock_guard guard(list.lock);
        list.flags.push_back(flag);
    }
    return ReleaseExportCancelRegistration(std::move(flag));
}

std::size_t raise_release_export_cancel_flags() {
    auto& list = flag_list();
    std::lock_guard guard(list.lock);
    for (const auto& flag : list.flags) flag->store(true);
    return list.flags.size();
}

std::size_t registered_release_export_cancel_flags() {
    auto& list = flag_list();
    std::lock_guard guard(list.lock);
    return list.flags.size();
}

}  // namespace zembrook
