#include "director/process/end_classification.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "director/turn/failure_line.hpp"
#include "process/child_registry.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook::director {
namespace {

constexpr std::size_t kLineLimit = 1048576;
constexpr std::size_t kDetailPrefix = 4096;

void log_end_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        auto feed = text.find('\n');
        lines.push_back(text.substr(0, feed));
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

bool is_error_name(std::string_view name) {
    if (name.size() < 5 || name.size() > 64 || !(name[0] >= 'A' && name[0] <= 'Z') || !name.ends_with("Error"))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool is_error_code(std::string_view code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The error name of a line and its bracketed code, when the line is an
// error line.
struct ErrorLine {
    std::string_view name;
    std::optional<std::string_view> code;
};
std::optional<ErrorLine> error_line(std::string_view line) {
    std::string_view head = line.substr(0, line.find(':'));
    ErrorLine found{head, std::nullopt};
    if (auto bracket = head.find(" ["); bracket != std::string_view::npos) {
        found.name = head.substr(0, bracket);
        if (head.ends_with("]")) found.code = head.substr(bracket + 2, head.size() - bracket - 3);
    }
    if (!is_error_name(found.name)) return std::nullopt;
    return found;
}

bool is_result_word(std::string_view word) {
    if (word.empty() || word.size() > 128 || !(word[0] >= 'a' && word[0] <= 'z')) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool is_digits(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string escape_for_line(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = next_char(text, pos);
        switch (c) {
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\'': out += "\\'"; continue;
            default: break;
        }
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
            (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(text, start, pos - start);
        }
    }
    return out;
}

std::string describe_coordinator_output(std::string_view word, std::string_view captured) {
    std::string text = "local_director_unavailable:" + std::string(word) + ":" + std::to_string(captured.size()) + " bytes";
    if (captured.size() > kDetailPrefix) text += " (truncated)";
    text += ':';
    text += escape_for_line(captured.substr(0, kDetailPrefix));
    return text;
}

DirectorFailure make_unavailable_failure(std::string_view word, std::string_view captured) {
    log_end_line(describe_coordinator_output(word, captured));
    return unavailable_failure(word);
}

std::optional<std::string> script_error_code(std::string_view text) {
    const std::string decoded = utf8_lossy(text);
    auto lines = split_lines(decoded);
    // A final line feed leaves an empty last piece that is not a line.
    if (!decoded.empty() && decoded.back() == '\n') lines.pop_back();
    std::size_t looked = 0;
    for (auto it = lines.rbegin(); it != lines.rend() && looked < 64; ++it, ++looked) {
        std::string_view line = *it;
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto found = error_line(line);
        if (!found) continue;
        std::string word = ascii_lower(found->code && is_error_code(*found->code) ? *found->code : found->name);
        std::string result = "unexpected_" + word;
        if (is_result_word(result)) return result;
        return std::nullopt;
    }
    return std::nullopt;
}

DirectorFailure classify_coordinator_end(const CoordinatorEnd& end, const std::filesystem::path& report_path) {
    const std::string_view captured = end.captured;
    const std::string status_word = describe_exit_status(end.wait_status);
    if (captured.empty()) {
        std::string outcome = "no_output_" + status_word;
        log_end_line("local_director_unavailable:" + outcome + ":stdout_bytes=" + std::to_string(end.response_length) +
                 ":report_bytes=" + std::to_string(file_size_or_zero(report_path)) + ":report=" + report_path.string());
        return unavailable_failure(outcome);
    }
    DirectorFailure failure;
    auto last_feed = captured.rfind('\n');
    if (last_feed == std::string_view::npos) {
        failure = make_unavailable_failure("unterminated", captured);
    } else {
        std::string_view complete = captured.substr(0, last_feed);
        // Walk the complete lines from the last one back.
        std::optional<std::string_view> failure_line;
        std::string_view rest = complete;
        while (true) {
            auto feed = rest.rfind('\n');
            std::string_view line = feed == std::string_view::npos ? rest : rest.substr(feed + 1);
            if (line.size() <= kLineLimit && is_coordinator_failure_line(line)) {
                failure_line = line;
                break;
            }
            if (feed == std::string_view::npos) break;
            rest = rest.substr(0, feed);
        }
        if (failure_line) {
            FailureLineReading reading = failure_from_line(*failure_line);
            if (reading.rejection) {
                log_end_line(describe_coordinator_output(*reading.rejection, captured));
            }
            failure = std::move(reading.failure);
        } else {
            std::string_view last_line = complete.substr(complete.rfind('\n') == std::string_view::npos
                                                             ? 0
                                                             : complete.rfind('\n') + 1);
            std::string word;
            if (last_feed + 1 < captured.size()) word = "unterminated";
            else if (last_line.size() > kLineLimit) word = "over_line_limit";
            else if (!is_valid_utf8(last_line)) word = "not_utf8";
            else word = script_error_code(complete).value_or("unparseable_envelope");
            failure = make_unavailable_failure(word, captured);
        }
    }
    if (failure.diagnostic_code && end.wait_status != 0) {
        const std::string& code = *failure.diagnostic_code;
        if (code == "not_utf8" || code == "unterminated" || code == "over_line_limit" || code == "unparseable_envelope") {
            failure.diagnostic_code = code + "_" + status_word;
            failure.phase = std::string(kAfterCoordinatorPhase);
        }
    }
    return failure;
}

std::string early_exit_text(const CoordinatorEnd& end) {
    return "director_turn_early_exit:status=" + platform_status_text(end.wait_status) + ":" +
           describe_coordinator_output("local_director_coordinator_exited_before_request", end.captured);
}

CrashAnalysis analyse_coordinator_output(std::string_view captured) {
    CrashAnalysis analysis;
    for (auto line : split_lines(captured))
        if (is_coordinator_failure_line(line)) {
            analysis.failure_line = true;
            break;
        }
    analysis.script_error = script_error_code(captured);

    const std::string decoded = utf8_lossy(captured);
    auto lines = split_lines(decoded);
    if (!decoded.empty() && decoded.back() == '\n') lines.pop_back();
    const std::size_t first = lines.size() > 64 ? lines.size() - 64 : 0;
    for (std::size_t i = lines.size(); i-- > first;) {
        if (!error_line(lines[i])) continue;
        constexpr std::string_view kScript = "localDesktopCoordinator.mjs:";
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            std::string_view line = lines[j];
            auto start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos) continue;
            line.remove_prefix(start);
            auto at = line.find(kScript);
            if (!line.starts_with("at ") || at == std::string_view::npos) continue;
            std::string_view place = line.substr(at + kScript.size());
            while (!place.empty() && (place.back() == ' ' || place.back() == '\t' || place.back() == '\r'))
                place.remove_suffix(1);
            while (!place.empty() && place.back() == ')') place.remove_suffix(1);
            auto colon = place.find(':');
            if (colon == std::string_view::npos) continue;
            if (is_digits(place.substr(0, colon), 7) && is_digits(place.substr(colon + 1), 9)) {
                analysis.crash_at = std::string(place);
                break;
            }
        }
        break;  // only the last error line counts
    }
    return analysis;
}

std::optional<codec::Json> coordinator_failure_properties(const CrashAnalysis& analysis, int wait_status,
                                                          std::string_view phase, std::string_view operation_id) {
    const int low = wait_status & 0x7f;
    const bool exited = low == 0;
    if (analysis.failure_line) return std::nullopt;
    const int code = (wait_status >> 8) & 0xff;
    // An exit code is only 8 bits here; 0x40010004 can only come as a whole
    // status from elsewhere, and counts as a clean stop there as well.
    if (exited && (code == 0 || wait_status == 0x40010004)) return std::nullopt;
    std::string reason = analysis.script_error && !analysis.script_error->empty() ? *analysis.script_error
                                                                                   : describe_exit_status(wait_status);
    codec::Json properties = codec::Json::Object{};
    properties["reason"] = codec::Json(reason);
    properties["exitCode"] = exited ? codec::Json(static_cast<std::int64_t>(code)) : codec::Json();
    properties["phase"] = codec::Json(std::string(phase));
    properties["operationId"] = operation_id.empty() ? codec::Json() : codec::Json(std::string(operation_id));
    if (analysis.crash_at) properties["crashAt"] = codec::Json(*analysis.crash_at);
    return properties;
}

void report_coordinator_failure(const SharedCoordinatorChild& child, const std::optional<CoordinatorEnd>& end,
                                std::string_view phase, std::string_view operation_id,
                                const std::filesystem::path& database_path) {
    std::optional<codec::Json> properties;
    {
        std::lock_guard lock(child->mutex);
        auto& state = child->state;
        CrashAnalysis analysis;
        int status = 0;
        if (end) {
            analysis = analyse_coordinator_output(end->captured);
            status = end->wait_status;
        } else {
            if (!state.exited()) return;
            status = *state.exit_status();
            analysis = state.crash_analysis.value_or(CrashAnalysis{});
        }
        if (process::native_app_exit_started() || state.failure_reported) return;
        properties = coordinator_failure_properties(analysis, status, phase, operation_id);
        if (!properties) return;
        state.failure_reported = true;
    }
    track_desktop_event(database_path, "desktop.coordinator_failed", *properties);
}

std::uint64_t deadline_ms_left(SteadyTime deadline, const CoordinatorLimits& limits) {
    auto now = std::chrono::steady_clock::now();
    auto left = deadline > now ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() : 0;
    return std::max<std::uint64_t>(static_cast<std::uint64_t>(left), static_cast<std::uint64_t>(limits.least_deadline.count()));
}

SteadyTime coordinator_hard_deadline(SteadyTime deadline, const CoordinatorLimits& limits) {
    return std::max(deadline, std::chrono::steady_clock::now() + limits.least_deadline) + limits.hard_deadline_extra;
}

}  // namespace zembrook::director
