#include "process/import_generation.hpp"

#include <map>
#include <mutex>

namespace zembrook::process {
namespace {

// Project root path -> import generation. The lock guards the map for one
// increment or read at a time; nothing orders the imports themselves.
std::mutex g_generations_mutex;
std::map<std::string, std::uint64_t, std::less<>> g_generations;

std::mutex g_running_mutex;  // guards g_running
std::map<std::string, int, std::less<>> g_running;

}  // namespace

void bump_project_import_generation(std::string_view root_path) {
    std::lock_guard lock(g_generations_mutex);
    auto it = g_generations.find(root_path);
    if (it == g_generations.end()) it = g_generations.emplace(std::string(root_path), 0).first;
    ++it->second;
}

std::uint64_t project_import_generation(std::string_view root_path) {
    std::lock_guard lock(g_generations_mutex);
    auto it = g_generations.find(root_path);
    return it == g_generations.end() ? 0 : it->second;
}

bool editor_import_running(std::string_view root_path) {
    std::lock_guard lock(g_running_mutex);
    return g_running.find(root_path) != g_running.end();
}

RunningImport::RunningImport(std::string root_path) : path_(std::move(root_path)) {
    std::lock_guard lock(g_running_mutex);
    ++g_running[path_];
}

RunningImport::~RunningImport() {
    std::lock_guard lock(g_running_mutex);
    auto it = g_running.find(path_);
    if (it != g_running.end() && --it->second <= 0) g_running.erase(it);
}

}  // namespace zembrook::process
