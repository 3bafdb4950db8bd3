#include "app/agent_launch_client.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/agent_launch_args.hpp"
#include "base/app_folders.hpp"
#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/paths.hpp"

extern char** environ;

namespace zembrook {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

const Json* member_of_type(const Json& object, const char* name, Json::value_t type) {
    auto it = object.find(name);
    if (it == object.end() || it->type() != type) return nullptr;
    return &*it;
}

std::optional<std::string> string_member(const Json& object, const char* name) {
    const Json* value = member_of_type(object, name, Json::value_t::string);
    if (value == nullptr) return std::nullopt;
    return value->get<std::string>();
}

bool true_member(const Json& object, const char* name) {
    const Json* value = member_of_type(object, name, Json::value_t::boolean);
    return value != nullptr && value->get<bool>();
}

std::string join_lines_with_newline(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

// An answer is a few lines of JSON.
constexpr std::size_t kAnswerMaxBytes = 1024 * 1024;

// Starts the messenger with all streams on the null device.
Result<pid_t> start_messenger(const fs::path& program, std::span<const std::string> args) {
    std::vector<char*> argv;
    std::string program_text = program.string();
    argv.push_back(program_text.data());
    std::vector<std::string> owned(args.begin(), args.end());
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

// Waits for the answer file; the messenger is watched until it ends.
Result<std::string> wait_for_answer(const fs::path& answer_file, pid_t messenger,
                                    const AgentLaunchClientOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    bool watching = true;
    while (true) {
        auto content = read_own_file(answer_file, kAnswerMaxBytes);
        if (!content) {
            ::unlink(answer_file.c_str());
            return fail("Zembrook answered something unreadable: " + content.error());
        }
        if (*content) {
            ::unlink(answer_file.c_str());
            return std::move(**content);
        }
        if (watching) {
            int status = 0;
            pid_t ended = ::waitpid(messenger, &status, WNOHANG);
            if (ended == messenger) {
                if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                    return fail(fmt::format("Zembrook ended before it answered ({}).", exit_status_text(status)));
                // Status 0: the request went to the running application,
                // which answers in its own time.
                watching = false;
            }
        }
        if (std::chrono::steady_clock::now() - started >= options.answer_timeout)
            return fail("Zembrook did not answer within 15 minutes. Its log is stderr.log in its app data folder.");
        std::this_thread::sleep_for(options.poll_interval);
    }
}

}  // namespace

fs::path agent_launch_answer_folder_for(std::optional<std::string_view> xdg_runtime_dir, const fs::path& temp_folder,
                                        unsigned uid) {
    if (xdg_runtime_dir && xdg_runtime_dir->starts_with('/')) return fs::path(*xdg_runtime_dir) / "zembrook-agent-launch";
    return temp_folder / fmt::format("zembrook-agent-launch-{}", uid);
}

Status ensure_private_folder(const fs::path& folder) {
    auto made = create_own_folder(folder);
    if (made) return {};
    std::string_view reason = own_file_error_reason(made.error());
    if (reason == "own_folder_is_link" || reason == "own_folder_not_folder")
        return fail("it is reached through a link or is no folder");
    if (reason == "own_folder_foreign") return fail("it belongs to another user");
    return fail(std::string(reason));
}

Result<fs::path> agent_launch_answer_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    fs::path folder = agent_launch_answer_folder_for(runtime ? std::optional<std::string_view>(runtime) : std::nullopt,
                                                     temp, ::geteuid());
    if (auto made = ensure_private_folder(folder); !made)
        return fail(fmt::format("Could not make {}: {}", path_to_display_string(folder), made.error()));
    return folder;
}

Status write_agent_launch_answer(const fs::path& file, std::string_view json) {
    // Linked into place whole: the client never reads half an answer, and an
    // existing answer file is never replaced.
    auto written = write_own_file(file, json, OwnFileWrite::keep_existing);
    if (written) return {};
    std::string_view reason = own_file_error_reason(written.error());
    if (reason == "own_file_exists") return fail("agent_launch_answer_exists");
    return fail("agent_launch_answer_unwritable:" + std::string(reason));
}

namespace {

AgentLaunchReport report_answer(const Json& answer) {
    if (!answer.is_object() || !true_member(answer, "ok")) {
        std::string error = answer.is_object() ? string_member(answer, "error").value_or("") : "";
        return {1, "", "Zembrook could not do it: " + error + "\n"};
    }

    std::vector<std::string> lines;
    if (auto game = string_member(answer, "game")) {
        auto made = string_member(answer, "made").value_or("");
        std::string made_text = made == "created" ? "a new game"
                                : made == "added" ? "a Godot project, added to Zembrook"
                                                  : "a game Zembrook already had";
        std::string editor_text = string_member(answer, "editor") == "already_open" ? "was already open in the editor"
                                                                                     : "is open in the editor";
        lines.push_back(fmt::format("{} ({}) {}.", *game, made_text, editor_text));
    }
    if (const Json* agent = member_of_type(answer, "yourOwnAgent", Json::value_t::object)) {
        if (true_member(*agent, "enabled")) {
            std::string project = string_member(*agent, "projectPath")
                                      .transform([](const std::string& p) { return path_to_display_string(p); })
                                      .value_or("");
            lines.push_back(fmt::format("Connect your agent (MCP) is on for {}. The MCP line, as Connectors shows it:", project));
            if (auto command = string_member(*agent, "claudeCodeCommand")) {
                lines.push_back("Claude Code:");
                lines.push_back(*command);
            }
            if (auto command = string_member(*agent, "codexCommand")) {
                lines.push_back("Codex:");
                lines.push_back(*command);
            }
            if (const Json* probe = member_of_type(*agent, "probe", Json::value_t::object)) {
                const Json* ok = member_of_type(*probe, "ok", Json::value_t::boolean);
                if (ok != nullptr && !ok->get<bool>())
                    lines.push_back("The app ran that line and it failed: " + string_member(*probe, "detail").value_or(""));
            }
        } else {
            lines.push_back("Connect your agent (MCP) is off.");
        }
    }
    return {0, join_lines_with_newline(lines), ""};
}

}  // namespace

AgentLaunchReport report_agent_launch_answer(std::string_view answer_json) {
    return report_answer(Json::parse(answer_json, nullptr, false));
}

std::optional<AgentLaunchReport> run_agent_launch_client(std::span<const std::string> args,
                                                         const fs::path& working_folder,
                                                         const AgentLaunchClientOptions& options) {
    auto request = parse_agent_launch_args(args, working_folder);
    if (!request || request->answer_file) return std::nullopt;

    auto failed = [](std::string reason) { return AgentLaunchReport{1, "", reason + "\n"}; };

    fs::path folder = options.answer_folder;
    if (folder.empty()) {
        auto made = agent_launch_answer_folder();
        if (!made) return failed(made.error());
        folder = *made;
    }
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    fs::path answer_file = folder / fmt::format("{}-{}.json", ::getpid(), nanos.count());

    fs::path messenger = options.messenger;
    if (messenger.empty()) {
        auto exe = current_exe_path();
        if (!exe) {
            std::string_view error = exe.error();
            error.remove_prefix(error.find(':') + 1);
            return failed(fmt::format("Could not find this program: {}", error));
        }
        messenger = *exe;
    }

    std::vector<std::string> messenger_args(args.begin() + 1, args.end());
    messenger_args.push_back("--answer-to");
    messenger_args.push_back(answer_file.string());
    auto pid = start_messenger(messenger, messenger_args);
    if (!pid) return failed("Could not start Zembrook: " + pid.error());

    // The messenger is let go, never stopped: when no application was
    // running, it has become the application.
    auto answer = wait_for_answer(answer_file, *pid, options);
    if (!answer) return failed(answer.error());

    Json parsed;
    try {
        parsed = Json::parse(*answer);
    } catch (const Json::parse_error& e) {
        return failed(std::string("Zembrook answered something unreadable: ") + e.what());
    }
    return report_answer(parsed);
}

EarlyModeResult agent_launch_client(std::span<const std::string> args) {
    std::error_code ec;
    fs::path working_folder = fs::current_path(ec);
    if (ec) working_folder.clear();
    auto report = run_agent_launch_client(args, working_folder);
    if (!report) return EarlyModeResult::not_handled();
    if (!report->err.empty()) std::fputs(report->err.c_str(), stderr);
    if (!report->out.empty()) {
        std::fputs(report->out.c_str(), stdout);
        std::fflush(stdout);
    }
    return EarlyModeResult::exit_with(report->exit_status);
}

}  // namespace zembrook
