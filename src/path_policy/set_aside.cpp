#include "path_policy/set_aside.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/utf8.hpp"

namespace zembrook {

Result<std::filesystem::path> set_aside_evidence(const std::filesystem::path& base, std::string_view kind,
                                                 const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || utf8_lossy(name) != name)
        return fail("set_aside_evidence_name_invalid");
    std::filesystem::path folder = base / "recovery-set-aside-v1" / std::string(kind);
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("set_aside_root_create_failed:" + last_os_error());
    }
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Formatted without a fixed buffer, so no clock value can cut the stamp.
    const std::string stamp = fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                                          utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    std::filesystem::path destination = folder / (stamp + "-" + name);
    if (std::rename(path.c_str(), destination.c_str()) != 0) return fail("set_aside_evidence_move_failed:" + last_os_error());
    return destination;
}

}  // namespace zembrook
