#include "director/turn_helpers.hpp"

#include <map>
#include <mutex>

namespace zembrook {

namespace {
// Guards `launches`, held only for one map update or lookup.
std::mutex launch_mutex;
std::map<std::string, codec::Json, std::less<>> launches;
}  // namespace

void store_turn_launch(std::string operation_id, codec::Json launch) {
    std::lock_guard lock(launch_mutex);
    launches.insert_or_assign(std::move(operation_id), std::move(launch));
}

std::optional<codec::Json> take_turn_launch(std::string_view operation_id) {
    std::lock_guard lock(launch_mutex);
    auto it = launches.find(operation_id);
    if (it == launches.end()) return std::nullopt;
    codec::Json value = std::move(it->second);
    launches.erase(it);
    return value;
}

std::optional<codec::Json> peek_turn_launch(std::string_view operation_id) {
    std::lock_guard lock(launch_mutex);
    auto it = launches.find(operation_id);
    if (it == launches.end()) return std::nullopt;
    return it->second;
}

Status turn_cancel_check(const std::atomic<bool>* cancel_flag) {
    if (cancel_flag && cancel_flag->load()) return fail("local_director_cancelled");
    return {};
}

}  // namespace zembrook
