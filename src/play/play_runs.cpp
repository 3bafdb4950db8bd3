#include "play/play_runs.hpp"

#include <mutex>
#include <utility>

namespace zembrook::play {
namespace {

std::mutex g_surface_mutex;  // guards g_surface_name
std::optional<std::string> g_surface_name;

}  // namespace

std::uint8_t current_watched_run_kind() { return kNoWatchedRun; }

void set_surface_name(std::optional<std::string> name) {
    std::lock_guard guard(g_surface_mutex);
    g_surface_name = std::move(name);
}

codec::Json add_surface_property(codec::Json value) {
    if (!value.is_object()) return value;
    std::optional<std::string> name;
    {
        std::lock_guard guard(g_surface_mutex);
        name = g_surface_name;
    }
    if (name) value["surface"] = codec::Json(std::move(*name));
    return value;
}

}  // namespace zembrook::play
