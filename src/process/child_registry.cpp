#include "process/child_registry.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>


namespace zembrook::process {
namespace {

// Reads a small proc file whole; proc files report no size, so read_own_file
// (which caps by size first) does not fit.
std::optional<std::string> read_proc_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// 128-bit hexadecimal to decimal, by repeated division of the digit list.
std::string hex_to_decimal(std::string_view hex) {
    std::vector<int> digits;
    for (char c : hex) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
        digits.push_back(v);
    }
    std::string out;
    while (!digits.empty()) {
        std::vector<int> quotient;
        int rest = 0;
        for (int d : digits) {
            int value = rest * 16 + d;
            int q = value / 10;
            rest = value % 10;
            if (!quotient.empty() || q != 0) quotient.push_back(q);
        }
        out.push_back(static_cast<char>('0' + rest));
        digits = std::move(quotient);
    }
    if (out.empty()) out.push_back('0');
    std::reverse(out.begin(), out.end());
    return out;
}

std::mutex g_live_mutex;  // guards g_live
std::map<pid_t, std::optional<std::string>> g_live;

std::mutex g_queue_mutex;  // guards g_queue
std::vector<RetainedChild> g_queue;

std::atomic<bool> g_exit_started{false};

}  // namespace

Result<std::string> boot_identity_from_text(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string hex;
    for (char c : text)
        if (c != '-') hex.push_back(c);
    bool is_hex = hex.size() == 32 && std::ranges::all_of(hex, [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                  });
    if (!is_hex) return fail("native_process_boot_identity_invalid");
    return hex_to_decimal(hex);
}

Result<std::string> read_boot_identity() {
    static const Result<std::string> identity = []() -> Result<std::string> {
        auto text = read_proc_text("/proc/sys/kernel/random/boot_id");
        if (!text) return fail("native_process_boot_identity_unavailable");
        return boot_identity_from_text(*text);
    }();
    return identity;
}

Result<std::string> start_time_from_stat(std::string_view stat_text) {
    auto close = stat_text.rfind(')');
    if (close == std::string_view::npos) return fail("native_process_start_identity_unavailable");
    std::istringstream fields{std::string(stat_text.substr(close + 1))};
    std::vector<std::string> parts;
    for (std::string field; fields >> field;) parts.push_back(field);
    if (parts.size() < 20) return fail("native_process_start_identity_invalid");
    const std::string& start = parts[19];
    if (start.empty() || !std::ranges::all_of(start, [](char c) { return c >= '0' && c <= '9'; }))
        return fail("native_process_start_identity_invalid");
    return start;
}

Result<std::string> read_process_start_identity(pid_t pid) {
    if (pid <= 0) return fail("native_process_start_identity_unavailable");
    auto boot = TRY(read_boot_identity());
    auto text = read_proc_text("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return fail("native_process_start_identity_unavailable");
    auto start = TRY(start_time_from_stat(*text));
    return boot + ":" + start;
}

void register_live_child(pid_t pid) {
    std::lock_guard lock(g_live_mutex);
    g_live.emplace(pid, std::nullopt);
}

void prove_live_child(pid_t pid, std::string start_identity) {
    std::lock_guard lock(g_live_mutex);
    if (auto it = g_live.find(pid); it != g_live.end()) it->second = std::move(start_identity);
}

void unregister_live_child(pid_t pid) {
    std::lock_guard lock(g_live_mutex);
    g_live.erase(pid);
}

std::vector<pid_t> snapshot_live_native_children() {
    std::lock_guard lock(g_live_mutex);
    std::vector<pid_t> ids;
    for (const auto& [pid, identity] : g_live) ids.push_back(pid);
    return ids;
}

std::map<pid_t, std::optional<std::string>> snapshot_live_native_identities() {
    std::lock_guard lock(g_live_mutex);
    return g_live;
}

void queue_child_for_reaping(StartedChild child, std::vector<OutputReader> readers) {
    std::lock_guard lock(g_queue_mutex);
    g_queue.push_back({std::move(child), std::move(readers)});
}

std::vector<RetainedChild> take_reaping_queue() {
    std::lock_guard lock(g_queue_mutex);
    return std::exchange(g_queue, {});
}

void return_to_reaping_queue(std::vector<RetainedChild> entries) {
    std::lock_guard lock(g_queue_mutex);
    for (auto& e : entries) g_queue.push_back(std::move(e));
}

std::size_t reaping_queue_size() {
    std::lock_guard lock(g_queue_mutex);
    return g_queue.size();
}

void mark_native_app_exit_started() { g_exit_started.store(true); }
bool native_app_exit_started() { return g_exit_started.load(); }
void clear_native_app_exit_started_for_tests() { g_exit_started.store(false); }

}  // namespace zembrook::process
