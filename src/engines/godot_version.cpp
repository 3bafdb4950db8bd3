#include "engines/godot_version.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "engines/discovery.hpp"
#include "path_policy/owned_fd.hpp"
#include "process/engine_identity.hpp"
#include "process/short_run.hpp"
#include "runtime/pinned_godot.hpp"

namespace zembrook::engines {
namespace {

// An unsigned decimal that fits 32 bits, with an optional leading "+".
std::optional<std::uint32_t> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_status(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_ascii_letter(static_cast<unsigned char>(c)) && !is_ascii_digit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

std::optional<GodotVersion> parse_godot_version(std::string_view text) {
    text = trim_whitespace(text);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2 || parts[1].empty()) return std::nullopt;
    GodotVersion version;
    auto major = parse_number(parts[0]);
    auto minor = parse_number(parts[1]);
    if (!major || !minor) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    std::size_t status_at = 2;
    if (parts.size() > 2 && !parts[2].empty()) {
        if (auto patch = parse_number(parts[2])) {
            version.patch = *patch;
            status_at = 3;
        }
    }
    if (parts.size() <= status_at || !is_status(parts[status_at])) return std::nullopt;
    version.status = std::string(parts[status_at]);
    for (std::size_t i = status_at + 1; i < parts.size(); ++i)
        if (parts[i] == "mono") version.dotnet = true;
    return version;
}

std::string format_godot_version(const GodotVersion& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (version.patch != 0) {
        text += '.';
        text += std::to_string(version.patch);
    }
    if (version.status != "stable") text += "-" + version.status;
    return text;
}

std::string godot_version_series(const GodotVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

Result<EngineVersionRead> read_godot_version(const std::filesystem::path& engine) {
    return read_godot_version_within(engine, kVersionReadLimit);
}

Result<EngineVersionRead> read_godot_version_within(const std::filesystem::path& engine,
                                                    std::chrono::milliseconds limit) {
    // The system would read a path only up to a NUL byte: such a path names
    // no file of its own.
    if (engine.native().find('\0') != std::string::npos) return fail("godot_engine_not_found");
    const auto executable = TRY(resolve_godot_executable(engine));
    // Opened without blocking (a FIFO would hang the open) and checked on
    // the descriptor, which is then what is started: the file cannot be
    // swapped between the check and the start.
    UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) return fail("godot_engine_not_found");
        return fail("godot_engine_unreadable:" + os_error_text(error));
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail("godot_engine_unreadable:" + last_os_error());
    if (!S_ISREG(st.st_mode)) return fail("godot_engine_not_found");
    if (auto refused = TRY(classify_developer_godot_file(fd.get()))) return fail(*refused);

    process::ShortRunLimits limits;
    limits.time_limit = limit;
    limits.output_cap = kVersionOutputCap;
    auto run = process::run_short_held_executable(fd.get(), {executable.string(), "--version"}, limits);
    if (!run) return fail("godot_engine_unreadable:" + run.error());
    switch (run->end) {
        case process::ShortRunEnd::exited: break;
        case process::ShortRunEnd::timed_out:
        case process::ShortRunEnd::app_exiting: return fail("godot_engine_version_timed_out");
        case process::ShortRunEnd::flooded: return fail("godot_engine_not_godot");
    }
    // Any exit status: an engine that printed its version and then failed
    // is still that engine.
    if (!is_valid_utf8(run->output)) return fail("godot_engine_not_godot");
    std::string_view text = run->output;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (auto version = parse_godot_version(text.substr(start, end - start)))
            return EngineVersionRead{executable, std::move(*version), process::file_identity_of(st)};
        start = end + 1;
    }
    return fail("godot_engine_not_godot");
}

}  // namespace zembrook::engines
