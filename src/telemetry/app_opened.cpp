#include "telemetry/app_opened.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"
#include "path_policy/file_io.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook {
namespace {

constexpr std::size_t kMilestoneFileLimit = 256;
constexpr std::size_t kMilestoneChars = 16;

std::optional<std::string> read_milestone(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto bytes = read_to_end(fd.get(), kMilestoneFileLimit);
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    auto text = first_chars(trim_whitespace(*bytes), kMilestoneChars);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<std::string> as_download_visitor_key(std::string_view text) {
    auto key = trim_whitespace(text);
    if (key.size() != 16) return std::nullopt;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return std::string(key);
}

Result<std::optional<std::string>> read_stored_download_visitor_key(sql::Connection& db) {
    auto stored = TRY(sql::query_text(db, "SELECT value FROM settings WHERE key=?1", "download_visitor_key"));
    if (!stored) return std::optional<std::string>{};
    return as_download_visitor_key(*stored);
}

ChromeosFacts read_chromeos_facts(const std::filesystem::path& root) {
    std::error_code ec;
    const auto milestone_file = root / "dev/.cros_milestone";
    ChromeosFacts facts;
    facts.chromeos = std::filesystem::is_directory(root / "opt/google/cros-containers", ec) ||
                     std::filesystem::is_regular_file(milestone_file, ec);
    if (facts.chromeos) facts.milestone = read_milestone(milestone_file);
    return facts;
}

codec::Json app_opened_properties(std::uint32_t launch_attempt, std::optional<std::string_view> download_visitor_key,
                                  const ChromeosFacts& chromeos) {
    codec::Json properties = codec::Json::Object{};
    properties["launchAttempt"] = static_cast<std::uint64_t>(launch_attempt);
    if (download_visitor_key)
        if (auto key = as_download_visitor_key(*download_visitor_key)) properties["downloadVisitorKey"] = *key;
    if (chromeos.chromeos) {
        properties["chromeos"] = true;
        if (chromeos.milestone) properties["chromeosMilestone"] = *chromeos.milestone;
    }
    return properties;
}

}  // namespace zembrook
