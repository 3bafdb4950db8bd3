#include "telemetry/left_startup_failure.hpp"

#include <system_error>

#include "base/own_files.hpp"
#include "codec/json.hpp"

namespace zembrook {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
    auto bytes = read_own_file(file, kLeftFailureFileLimit);
    if (!bytes || !*bytes) return std::nullopt;
    return std::move(**bytes);
}

}  // namespace

std::optional<LeftFailureFile> read_left_startup_failure(const std::filesystem::path& file) {
    auto text = read_text(file);
    if (!text) return std::nullopt;
    auto record = codec::read<LeftStartupFailure>(*text);
    if (!record) return std::nullopt;
    LeftFailureFile out{std::move(*record), std::nullopt};
    // The token is ours, beside the record's own keys; a record in its array
    // form carries none.
    if (auto value = codec::Json::parse(*text)) {
        if (const auto* start = value->find("processStart"); start && start->is_string() && !start->as_string()->empty())
            out.process_start = *start->as_string();
    }
    return out;
}

bool is_left_failure_to_report(const LeftFailureFile& file, std::uint32_t own_pid, std::string_view own_start) {
    const LeftStartupFailure& r = file.record;
    if (r.component != kLeftFailureComponent || r.reported || !r.pid) return false;
    if (*r.pid != own_pid) return true;
    return file.process_start && !own_start.empty() && *file.process_start != own_start;
}

Status mark_left_failure_reported(const std::filesystem::path& file, std::string_view recorded_at) {
    auto bytes = read_own_file(file, kLeftFailureFileLimit);
    if (!bytes) return fail("left_failure_unreadable:" + std::string(own_file_error_reason(bytes.error())));
    if (!*bytes) return {};
    auto value = codec::Json::parse(**bytes);
    if (!value || !value->is_object()) return {};
    const codec::Json* at = value->find("recordedAt");
    if (!at || !at->is_string() || *at->as_string() != recorded_at) return {};
    (*value)["reported"] = codec::Json(true);
    if (auto written = write_own_file(file, value->dump_pretty()); !written)
        return fail("left_failure_write_failed:" + std::string(own_file_error_reason(written.error())));
    return {};
}

bool forget_own_left_failure(const std::filesystem::path& file, std::uint32_t own_pid, std::string_view own_start) {
    auto left = read_left_startup_failure(file);
    if (!left || left->record.pid != own_pid || own_start.empty() || left->process_start != own_start) return false;
    std::error_code ec;
    return std::filesystem::remove(file, ec);
}

}  // namespace zembrook
