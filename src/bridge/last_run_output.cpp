#include "bridge/last_run_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <vector>

#include "base/utf8.hpp"
#include "path_policy/file_stream.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::bridge {
namespace {

constexpr std::string_view kMarker = "zembrook-run-end ";

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A trimmed line of at least 17 characters starting with the marker word and a space.
bool is_marker(std::string_view line) {
    auto trimmed = trim_whitespace(line);
    return trimmed.size() >= kMarker.size() && trimmed.starts_with(kMarker);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0, start = 0;
    auto take = [&](std::size_t end) {
        if (end > start) out.push_back(text.substr(start, end - start));
    };
    while (pos < text.size()) {
        std::size_t at = pos;
        if (is_unicode_whitespace(next_char(text, pos))) {
            take(at);
            start = pos;
        }
    }
    take(text.size());
    return out;
}

std::optional<std::int64_t> parse_exit_code(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t epoch_ms(const timespec& t) { return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

}  // namespace

std::string collect_run_output_lines(std::string_view tail, bool cut_first_line) {
    if (cut_first_line) {
        auto newline = tail.find('\n');
        if (newline == std::string_view::npos) return {};
        tail.remove_prefix(newline + 1);
    }
    std::string out;
    bool first = true;
    for (auto line : split_lines(tail)) {
        if (is_marker(line)) continue;
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

Result<codec::Json> read_last_run_output(const Bridge& bridge, std::string_view project_folder) {
    // Through the project file layer: no link followed, a regular file only,
    // opened without blocking, so a planted pipe cannot hang the call.
    auto root = open_project_root(project_folder);
    if (!root) return fail("editor_context_no_run");
    auto stream = open_rooted_read_stream(*root, ".zembrook/last-run.log");
    if (!stream) return fail("editor_context_no_run");
    struct stat st{};
    if (::fstat(stream->file.get(), &st) != 0) return fail("editor_context_no_run");
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t offset = size > kLastRunTailBytes ? size - kLastRunTailBytes : 0;
    std::string raw(static_cast<std::size_t>(size - offset), '\0');
    std::size_t got = 0;
    while (got < raw.size()) {
        ssize_t n = ::pread(stream->file.get(), raw.data() + got, raw.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("editor_context_no_run");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    raw.resize(got);
    const std::string tail = utf8_lossy(raw);
    const std::optional<timespec> modified = st.st_mtim;

    std::optional<std::string> exit, reason;
    auto lines = split_lines(tail);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!is_marker(*it)) continue;
        exit = "";
        reason = "";
        bool have_exit = false, have_reason = false;
        for (auto word : words(trim_whitespace(*it).substr(kMarker.size()))) {
            if (!have_exit && word.starts_with("exit=")) exit = std::string(word.substr(5)), have_exit = true;
            else if (!have_reason && word.starts_with("reason=")) reason = std::string(word.substr(7)), have_reason = true;
        }
        break;
    }
    const bool ended = exit.has_value();

    const bool this_project = bridge && [&] {
        auto running = get_running_game_project();
        return running && is_same_folder(*running, project_folder);
    }();
    std::optional<std::int64_t> started_ms;
    if (this_project) {
        if (auto age = bridge->game_token_age()) {
            auto start = std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(*age);
            auto start_ms = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
            if (modified && epoch_ms(*modified) >= start_ms && start_ms >= 0) started_ms = start_ms;
        }
    }
    const bool running = !ended && this_project && bridge->game_connected();

    codec::Json out = codec::Json::Object{};
    out["text"] = collect_run_output_lines(tail, size > kLastRunTailBytes);
    out["bytes"] = size;
    out["truncated"] = size > kLastRunTailBytes;
    out["startedAt"] = started_ms ? codec::Json(*started_ms) : codec::Json();
    out["endedAt"] = ended && modified ? codec::Json(epoch_ms(*modified)) : codec::Json();
    out["ended"] = ended;
    out["running"] = running;
    auto code = ended ? parse_exit_code(*exit) : std::nullopt;
    out["exitCode"] = code ? codec::Json(*code) : codec::Json();
    out["exit"] = exit ? codec::Json(*exit) : codec::Json();
    out["reason"] = reason ? codec::Json(*reason) : codec::Json();
    return out;
}

}  // namespace zembrook::bridge
