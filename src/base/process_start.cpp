#include "base/process_start.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace zembrook {
namespace {

std::string read_small_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Field 22 of /proc/<pid>/stat. The command name (field 2) stands in
// parentheses and may itself hold spaces and parentheses, so the fields are
// counted from the last ")".
std::string start_ticks(int pid) {
    const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // After ")": field 3 (state) onwards; field 22 is the 20th of them.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return {};
    }
    return field;
}

}  // namespace

std::string process_start_token(int pid) {
    std::string boot = read_small_file("/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
    const std::string ticks = start_ticks(pid);
    if (boot.empty() || ticks.empty()) return {};
    return boot + ":" + ticks;
}

const std::string& own_process_start_token() {
    static const std::string token = process_start_token(static_cast<int>(::getpid()));
    return token;
}

}  // namespace zembrook
