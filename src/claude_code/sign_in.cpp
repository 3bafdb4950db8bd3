#include "claude_code/sign_in.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <deque>
#include <thread>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "claude_code/sign_in_page_helper.hpp"
#include "codec/json.hpp"
#include "path_policy/owned_fd.hpp"
#include "process/supervised_job.hpp"

extern char** environ;

namespace zembrook::claude_code {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kInstallScriptUrl = "https://claude.ai/install.sh";
constexpr std::string_view kInstallGuideUrl = "https://code.claude.com/docs/en/setup";
constexpr std::uint32_t kVersionProbeSeconds = 60;
constexpr std::uint32_t kAuthStatusSeconds = 20;
constexpr std::size_t kOutputCapBytes = 1024 * 1024;
constexpr std::size_t kRecentLines = 200;
constexpr std::size_t kLineMaxBytes = 65537;
constexpr std::size_t kLineChars = 160;

bool dropped_variable(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string_view n = upper;
    if (n.starts_with("ANTHROPIC_") || n == "CLAUDECODE" || n == "CLAUDE_PID" || n.starts_with("CLAUDE_AGENT_SDK") ||
        n.starts_with("ZEMBROOK_"))
        return true;
    if (n.starts_with("CLAUDE_CODE_")) return !(n == "CLAUDE_CODE_GIT_BASH_PATH" || n.starts_with("CLAUDE_CODE_USE_"));
    return false;
}

bool digits_only(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The OS error kind inside a runner's or a file helper's error text.
std::string_view error_kind_of(std::string_view error) {
    if (auto n = os_error_number(error)) return os_error_kind_text(static_cast<int>(*n));
    if (error.find("_is_link") != std::string_view::npos) return os_error_kind_text(ELOOP);
    if (error.find("_not_folder") != std::string_view::npos) return os_error_kind_text(ENOTDIR);
    if (error.find("_foreign") != std::string_view::npos) return os_error_kind_text(EACCES);
    return os_error_kind_text(0);
}

// Runs the agent with exactly `env`, through the supervised runner.
Result<process::SupervisedJobOutput> run_agent(const fs::path& program, std::vector<std::string> args,
                                               const ChildEnv& env, int working_folder_fd, std::string label,
                                               std::uint32_t hard_seconds, process::StopCheck stop = {}) {
    process::SupervisedJob job;
    job.command.program = program.string();
    job.command.args = std::move(args);
    for (const auto& [name, value] : env) job.command.set_env(name, value);
    job.label = std::move(label);
    job.mode = process::StartMode::direct;
    job.environment = process::EnvironmentForm::hermetic;
    job.working_folder_fd = working_folder_fd;
    job.deadline_seconds_override = hard_seconds;
    job.stop_check = std::move(stop);
    job.output_cap_bytes = kOutputCapBytes;
    return process::run_supervised_godot_job(std::move(job));
}

UniqueFd open_folder(const std::optional<fs::path>& folder) {
    if (!folder) return UniqueFd();
    return UniqueFd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<fs::path> existing_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder;
    return std::nullopt;
}

// The cleaned lines of the agent's output, standard output's first, the
// last 200 kept. A line without a line feed is cut at 65,537 bytes.
std::deque<std::string> output_lines(const process::SupervisedJobOutput& out) {
    std::deque<std::string> lines;
    for (std::string_view stream : {std::string_view(out.stdout_bytes), std::string_view(out.stderr_bytes)}) {
        while (!stream.empty()) {
            const auto nl = stream.find('\n');
            const std::size_t take = std::min({nl, stream.size(), kLineMaxBytes});
            std::string line = utf8_lossy(stream.substr(0, take));
            stream.remove_prefix(take == nl ? take + 1 : take);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            auto cleaned = clean_terminal_line(line);
            if (!cleaned) continue;
            if (lines.size() == kRecentLines) lines.pop_front();
            lines.push_back(std::move(*cleaned));
        }
    }
    return lines;
}

bool is_sign_in_noise_line(std::string_view line) {
    std::string lower = ascii_lower(line);
    std::string_view l = lower;
    return trim_whitespace(l).empty() || l.starts_with("opening browser") || l.starts_with("if the browser didn't open") ||
           l.starts_with("paste code here") || l.find("oauth/authorize") != std::string_view::npos;
}

bool marker_counts(const fs::path& marker) {
    struct stat st {};
    return ::lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> text_member(const codec::Json& object, std::string_view key) {
    const codec::Json* member = object.find(key);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    std::string_view text = trim_whitespace(*member->as_string());
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

struct SignInState {
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
};

SignInState& sign_in_state() {
    static SignInState state;
    return state;
}

}  // namespace

ChildEnv claude_code_child_env(std::span<const std::string> entries) {
    ChildEnv env;
    for (const std::string& entry : entries) {
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string_view name = std::string_view(entry).substr(0, eq);
        std::string_view value = std::string_view(entry).substr(eq + 1);
        if (!is_valid_utf8(name) || !is_valid_utf8(value) || dropped_variable(name)) continue;
        env[std::string(name)] = std::string(value);
    }
    return env;
}

ChildEnv claude_code_child_env() {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    return claude_code_child_env(entries);
}

std::optional<std::string> read_claude_code_version(std::string_view out) {
    while (!out.empty()) {
        auto nl = out.find('\n');
        std::string_view line = trim_whitespace(out.substr(0, nl));
        if (!line.empty()) {
            std::size_t pos = 0, end = 0;
            while (pos < line.size() && !is_unicode_whitespace(next_char(line, pos))) end = pos;
            std::string_view word = line.substr(0, end);
            auto first = word.find('.');
            if (first == std::string_view::npos) return std::nullopt;
            auto second = word.find('.', first + 1);
            if (second == std::string_view::npos) return std::nullopt;
            if (!digits_only(word.substr(0, first)) || !digits_only(word.substr(first + 1, second - first - 1)))
                return std::nullopt;
            if (second + 1 >= word.size() || word[second + 1] < '0' || word[second + 1] > '9') return std::nullopt;
            return std::string(word);
        }
        if (nl == std::string_view::npos) break;
        out.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::optional<ClaudeCodeCommand> locate_claude_code(const ChildEnv& env) {
    std::vector<fs::path> candidates;
    auto keep = [&](const fs::path& candidate) {
        std::error_code ec;
        if (!candidate.is_absolute() || !fs::is_regular_file(candidate, ec)) return;
        for (const auto& seen : candidates)
            if (seen == candidate) return;
        candidates.push_back(candidate);
    };
    if (auto path = env.find("PATH"); path != env.end()) {
        std::string_view rest = path->second;
        while (true) {
            auto colon = rest.find(':');
            std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/') keep(fs::path(entry) / "claude");
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (auto home = env.find("HOME"); home != env.end()) keep(fs::path(home->second) / ".local/bin/claude");

    for (const fs::path& candidate : candidates) {
        auto probe = run_agent(candidate, {"--version"}, env, -1, "claude_code_version", kVersionProbeSeconds);
        if (!probe || !WIFEXITED(probe->status) || WEXITSTATUS(probe->status) != 0) continue;
        if (auto version = read_claude_code_version(probe->stdout_bytes)) return ClaudeCodeCommand{candidate, *version};
    }
    return std::nullopt;
}

std::string strip_terminal_controls(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = next_char(text, pos);
        if (c == 0x1B) {
            if (pos >= text.size()) break;
            std::size_t after = pos;
            char32_t kind = next_char(text, after);
            pos = after;
            if (kind == '[') {
                while (pos < text.size()) {
                    char32_t e = next_char(text, pos);
                    if (e >= 0x40 && e <= 0x7E) break;
                }
            } else if (kind == ']') {
                while (pos < text.size()) {
                    char32_t e = next_char(text, pos);
                    if (e == 0x07) break;
                    if (e == 0x1B) {
                        // ESC "\" ends the sequence; ESC and anything else
                        // ends it too, and that character counts as text.
                        if (pos < text.size() && text[pos] == '\\') ++pos;
                        break;
                    }
                }
            }
            continue;
        }
        if (c == '\t' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F))) out += text.substr(start, pos - start);
    }
    return out;
}

std::optional<std::string> clean_terminal_line(std::string_view line) {
    std::optional<std::string> winner;
    while (true) {
        auto cr = line.find('\r');
        std::string stripped = strip_terminal_controls(line.substr(0, cr));
        if (!trim_whitespace(stripped).empty()) winner = std::move(stripped);
        if (cr == std::string_view::npos) break;
        line.remove_prefix(cr + 1);
    }
    if (!winner) return std::nullopt;
    std::size_t pos = 0, end = 0;
    while (pos < winner->size())
        if (!is_unicode_whitespace(next_char(*winner, pos))) end = pos;
    winner->resize(end);
    return winner;
}

std::string shorten_text(std::string_view text, std::size_t limit) {
    text = trim_whitespace(text);
    if (char_count(text) <= limit) return std::string(text);
    if (limit == 0) return {};
    return std::string(first_chars(text, limit - 1)) + "\u2026";
}

Result<ClaudeCodeAuthStatus> read_claude_code_auth_status(const fs::path& command, const ChildEnv& env,
                                                          const std::optional<fs::path>& working_folder) {
    constexpr std::string_view kLabel = "claude_code_auth_status";
    const std::string prefix = "claude_code_auth_status_failed:";
    UniqueFd folder = open_folder(working_folder);
    auto ran = run_agent(command, {"auth", "status"}, env, folder.get(), std::string(kLabel), kAuthStatusSeconds);
    if (!ran) {
        std::string_view error = ran.error();
        if (error.starts_with(std::string(kLabel) + "_timed_out")) return fail(prefix + "timed_out");
        if (error.starts_with(std::string(kLabel) + "_crashed_signal")) return fail(prefix + "ended");
        if (error.starts_with(std::string(kLabel) + "_start_failed:"))
            return fail(prefix + std::string(error_kind_of(error)));
        return fail(prefix + std::string(error));
    }
    const std::string& out = ran->stdout_bytes;
    std::optional<codec::Json> answer;
    auto open = out.find('{');
    auto close = out.rfind('}');
    if (open != std::string::npos && close != std::string::npos && open < close) {
        auto parsed = codec::Json::parse(std::string_view(out).substr(open, close - open + 1));
        if (parsed && parsed->is_object()) answer = std::move(*parsed);
    }
    if (!WIFEXITED(ran->status)) return fail(prefix + "ended");
    int code = WEXITSTATUS(ran->status);
    ClaudeCodeAuthStatus status;
    auto read_texts = [&] {
        if (!answer) return;
        status.auth_method = text_member(*answer, "authMethod");
        if (status.auth_method == "none") status.auth_method.reset();
        status.subscription = text_member(*answer, "subscriptionType");
        status.email = text_member(*answer, "email");
    };
    if (code == 0) {
        status.signed_in = true;
        read_texts();
        return status;
    }
    if (code == 1) {
        const codec::Json* logged_in = answer ? answer->find("loggedIn") : nullptr;
        if (logged_in != nullptr && logged_in->as_bool() == false) {
            read_texts();
            return status;
        }
        std::string_view rest = out;
        while (!rest.empty()) {
            auto nl = rest.find('\n');
            if (auto line = clean_terminal_line(utf8_lossy(rest.substr(0, nl))))
                return fail(prefix + shorten_text(*line, kLineChars));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    return fail(prefix + "exit_" + std::to_string(code));
}

ClaudeCodeStatus not_installed_status(const fs::path& data_folder) {
    ClaudeCodeStatus status;
    status.chosen = marker_counts(data_folder / "claude-code-v1" / "chosen");
    status.install_command = "curl -fsSL " + std::string(kInstallScriptUrl) + " | bash";
    status.install_guide_url = std::string(kInstallGuideUrl);
    return status;
}

Result<ClaudeCodeStatus> build_claude_code_status(const ClaudeCodeCommand& command, const ChildEnv& env,
                                                  const fs::path& data_folder) {
    auto auth = TRY(read_claude_code_auth_status(command.path, env, existing_folder(data_folder)));
    if (auth.signed_in && marker_counts(data_folder / "claude-code-v1" / "sign-in-expired")) auth = {};
    ClaudeCodeStatus status = not_installed_status(data_folder);
    status.installed = true;
    status.version = command.version;
    status.signed_in = auth.signed_in;
    status.auth_method = auth.auth_method;
    status.subscription = auth.subscription;
    status.email = auth.email;
    return status;
}

Result<ClaudeCodeStatus> run_claude_code_sign_in(const fs::path& data_folder, const fs::path& own_executable,
                                                 PageWatch& watch,
                                                 const std::function<bool(const std::string&)>& hand_to_page,
                                                 std::chrono::seconds limit) {
    SignInState& state = sign_in_state();
    bool idle = false;
    if (!state.running.compare_exchange_strong(idle, true)) return fail("claude_code_sign_in_failed:already_running");
    struct Idle {
        SignInState& state;
        ~Idle() { state.running = false; }
    } idle_at_end{state};
    state.cancel = false;
    const auto start = std::chrono::steady_clock::now();

    const ChildEnv env = claude_code_child_env();
    auto command = locate_claude_code(env);
    if (!command) return fail("claude_code_not_installed");

    const fs::path folder = data_folder / "claude-code-v1";
    if (auto made = create_own_folder(folder); !made)
        return fail("claude_code_sign_in_failed:" + std::string(error_kind_of(made.error())));
    {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!utf8_lossy(it->path().filename().string()).starts_with("sign-in-page-")) continue;
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }

    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const fs::path page_file =
        folder / ("sign-in-page-" + std::to_string(::getpid()) + "-" + std::to_string(nanos));
    struct PageCleanup {
        fs::path page;
        ~PageCleanup() {
            clear_sign_in_page_address();
            std::error_code ignored;
            fs::remove(page, ignored);
            fs::remove(sign_in_page_part_path(page), ignored);
        }
    } page_cleanup{page_file};

    if (!is_valid_utf8(own_executable.native())) return fail("claude_code_sign_in_failed:browser_path");
    if (!is_valid_utf8(page_file.native())) return fail("claude_code_sign_in_failed:page_path");
    ChildEnv login_env = env;
    login_env["BROWSER"] = own_executable.string();
    login_env[kSignInPageVariable] = page_file.string();

    const auto working_folder = existing_folder(data_folder);
    UniqueFd folder_fd = open_folder(working_folder);
    constexpr std::string_view kLabel = "claude_code_sign_in";
    auto stop = [&]() -> std::optional<std::string> {
        if (watch.done == 0) watch_claude_sign_in_page_file(watch, page_file, hand_to_page);
        if (state.cancel) return "claude_code_sign_in_cancelled";
        if (std::chrono::steady_clock::now() - start > limit) return "claude_code_sign_in_timed_out";
        return std::nullopt;
    };
    // The runner's own deadline stands behind the sign-in's limit.
    const auto hard = static_cast<std::uint32_t>(limit.count()) + 30;
    auto ran = run_agent(command->path, {"auth", "login"}, login_env, folder_fd.get(), std::string(kLabel), hard, stop);

    if (watch.relay) {
        stop_sign_in_relay(*watch.relay);
        watch.relay.reset();
    }

    std::optional<int> exit_code;
    std::deque<std::string> lines;
    if (ran) {
        if (WIFEXITED(ran->status)) exit_code = WEXITSTATUS(ran->status);
        lines = output_lines(*ran);
    } else {
        std::string_view error = ran.error();
        if (error.starts_with("claude_code_sign_in_cancelled") || error.ends_with("_cancelled_for_app_exit"))
            return fail("claude_code_sign_in_cancelled");
        if (error.starts_with("claude_code_sign_in_timed_out") || error.starts_with(std::string(kLabel) + "_timed_out"))
            return fail("claude_code_sign_in_timed_out");
        if (error.starts_with(std::string(kLabel) + "_start_failed:"))
            return fail("claude_code_sign_in_failed:" + std::string(error_kind_of(error)));
        // Ended by a signal: no exit code, and the runner kept no output.
        if (!error.starts_with(std::string(kLabel) + "_crashed_signal")) return fail("claude_code_sign_in_failed");
    }

    for (const auto& line : lines)
        if (ascii_lower(line).find("sign-in timed out") != std::string::npos) return fail("claude_code_sign_in_timed_out");

    auto auth = TRY(read_claude_code_auth_status(command->path, env, working_folder));
    if (!auth.signed_in) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (!is_sign_in_noise_line(*it)) return fail("claude_code_sign_in_failed:" + shorten_text(*it, kLineChars));
        return fail("claude_code_sign_in_failed");
    }
    std::error_code ignored;
    fs::remove(folder / "sign-in-expired", ignored);
    return build_claude_code_status(*command, env, data_folder);
}

void cancel_claude_code_sign_in() {
    SignInState& state = sign_in_state();
    if (state.running) state.cancel = true;
}

bool stop_claude_code_sign_in(std::chrono::milliseconds limit) {
    SignInState& state = sign_in_state();
    if (!state.running) return true;
    state.cancel = true;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (state.running) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

}  // namespace zembrook::claude_code

// The codecs of the records sign_in.hpp declares.
namespace zembrook::claude_code {
ZEMBROOK_RECORD_CODEC(ClaudeCodeModel);
ZEMBROOK_RECORD_CODEC(ClaudeCodeStatus);
}  // namespace zembrook::claude_code
