#include "process/supervised_job.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "process/child_registry.hpp"
#include "process/output_reader.hpp"
#include "process/process_group.hpp"
#include "process/spawned_child.hpp"

namespace zembrook::process {
namespace {

using Clock = std::chrono::steady_clock;

// The program is started with the gate's descriptor closed ("3<&-"): it
// has nothing more to say and the engine should not carry it.
constexpr std::string_view kGateScript =
    "IFS= read -r gate <&3 || exit 125; [ \"$gate\" = G ] || exit 125; exec \"$@\" 3<&-";
constexpr std::string_view kGateName = "zembrook-export-gate";

bool valid_utf8(std::string_view text) { return utf8_lossy(text) == text; }

// Writes the release line without letting a gate shell that already died
// raise SIGPIPE in this process: the signal is blocked on this thread for
// the write and a pending one is taken before unblocking.
Status write_release(int fd) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    ssize_t n;
    do {
        n = ::write(fd, "G\n", 2);
    } while (n < 0 && errno == EINTR);
    int saved = errno;
    if (n < 0 && saved == EPIPE) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (n < 0) return fail(os_error_text(saved));
    if (n != 2) return fail(os_error_text(EIO));
    return {};
}

std::vector<std::string> set_variables(const ChildCommand& command) {
    std::vector<std::string> out;
    for (const auto& [name, value] : command.env)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

// Leaves the live set on every way out of the runner once the child started.
struct LiveGuard {
    pid_t pid;
    ~LiveGuard() { unregister_live_child(pid); }
};

}  // namespace

std::uint32_t job_deadline_seconds(std::string_view label, const std::vector<std::string>& args) {
    if (label.ends_with("_import")) return 1800;
    for (const auto& arg : args) {
        if (!valid_utf8(arg)) continue;
        if (arg == "--" || arg == "++") return 120;
        if (arg == "--import" || (arg.size() >= 9 && arg.starts_with("--export-"))) return 1800;
    }
    return 120;
}

std::uint32_t hard_deadline_seconds(const SupervisedJob& job) {
    if (job.deadline_seconds_override) return *job.deadline_seconds_override;
    std::uint32_t seconds = job_deadline_seconds(job.label, job.command.args);
    if (job.own_limit_seconds) seconds = std::max(seconds, *job.own_limit_seconds);
    return seconds;
}

bool job_deadline_passed(DeadlineState& state, Clock::time_point now) {
    auto gap = now > state.previous_check ? now - state.previous_check : Clock::duration::zero();
    if (gap > std::chrono::seconds(5)) state.deadline += gap;
    state.previous_check = now;
    return now >= state.deadline;
}

std::optional<std::string> timeout_output_excerpt(std::string_view stdout_bytes, std::string_view stderr_bytes) {
    auto pieces_of = [](std::string_view bytes) {
        std::string text = utf8_lossy(bytes);
        std::vector<std::string> pieces;
        std::size_t begin = 0;
        while (begin <= text.size()) {
            std::size_t end = text.find_first_of("\r\n", begin);
            if (end == std::string::npos) end = text.size();
            std::string_view piece(text.data() + begin, end - begin);
            if (!trim_whitespace(piece).empty()) {
                std::size_t end_of_text = piece.size();
                while (end_of_text > 0 && is_unicode_whitespace(char_before(piece, end_of_text))) {
                    std::size_t back = end_of_text - 1;
                    while (back > 0 && (static_cast<unsigned char>(piece[back]) & 0xC0) == 0x80) --back;
                    end_of_text = back;
                }
                pieces.emplace_back(first_chars(piece.substr(0, end_of_text), 400));
            }
            begin = end + 1;
        }
        if (pieces.size() > 20) pieces.erase(pieces.begin(), pieces.end() - 20);
        return pieces;
    };
    auto err = pieces_of(stderr_bytes);
    auto out = pieces_of(stdout_bytes);
    err.insert(err.end(), out.begin(), out.end());
    if (err.empty()) return std::nullopt;
    std::string joined;
    for (std::size_t i = 0; i < err.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += err[i];
    }
    return joined;
}

StopCheck check_job_time_up(std::string label, Clock::time_point start, std::chrono::seconds limit) {
    return [label = std::move(label), start, limit]() -> std::optional<std::string> {
        if (Clock::now() - start > limit) return label + "_stopped_after_time_up";
        return std::nullopt;
    };
}

Result<SupervisedJobOutput> run_supervised_godot_job(SupervisedJob job) {
    const std::string label = job.label;
    TRY_STATUS(check_command_bytes(job.command, label));
    const std::uint32_t hard = hard_deadline_seconds(job);
    auto ask_stop = [&]() -> std::optional<std::string> {
        if (job.stop_check) return job.stop_check();
        return std::nullopt;
    };

    if (auto stop = ask_stop()) return fail(*stop);
    const bool gated = job.mode == StartMode::gated;
    if (gated && job.working_folder_fd < 0) return fail(label + "_start_failed:no working folder");
    if (job.working_folder_fd >= 0) {
        // fchdir into a removed folder succeeds; the child would then run
        // in a folder that no longer has a name.
        struct stat folder {};
        if (::fstat(job.working_folder_fd, &folder) != 0) return fail(label + "_start_failed:" + last_os_error());
        if (!S_ISDIR(folder.st_mode)) return fail(label + "_start_failed:" + os_error_text(ENOTDIR));
        if (folder.st_nlink == 0) return fail(label + "_working_folder_gone");
    }

    SpawnRequest request;
    UniqueFd gate_read, gate_write;
    std::vector<std::string> variables = set_variables(job.command);
    if (gated) {
        if (auto made = make_cloexec_pipe(gate_read, gate_write); !made)
            return fail(label + "_spawn_gate_failed:" + made.error());
        request.program = "/bin/sh";
        request.argv = {"/bin/sh", "-c", std::string(kGateScript), std::string(kGateName)};
        if (job.environment == EnvironmentForm::hermetic) {
            request.argv.insert(request.argv.end(), {"/usr/bin/env", "-i"});
            request.argv.insert(request.argv.end(), variables.begin(), variables.end());
        }
        request.argv.push_back(job.command.program);
        request.gate_read_fd = gate_read.get();
        request.gate_write_fd = gate_write.get();
    } else {
        request.program = job.command.program;
        request.argv = {job.command.program};
    }
    request.argv.insert(request.argv.end(), job.command.args.begin(), job.command.args.end());
    request.envp = job.environment == EnvironmentForm::hermetic ? variables : inherited_environment_with(job.command);
    request.working_folder_fd = job.working_folder_fd;

    if (auto stop = ask_stop()) return fail(*stop);
    auto started = spawn_child(request);
    if (!started) return fail(label + "_start_failed:" + started.error());
    StartedChild child = std::move(*started);
    gate_read.reset();
    register_live_child(child.pid());
    LiveGuard live{child.pid()};
    std::vector<OutputReader> readers;

    // Stops the child before its readers exist; the text to return.
    auto give_up = [&](std::string error) -> std::string {
        gate_write.reset();
        auto stopped = terminate_owned_process_group(child);
        if (!stopped) {
            queue_child_for_reaping(std::move(child), std::move(readers));
            return error + ":" + stopped.error();
        }
        return error;
    };

    auto identity = read_process_start_identity(child.pid());
    if (!identity) return fail(give_up(label + "_start_identity_failed:" + identity.error()));
    prove_live_child(child.pid(), *identity);
    if (gated) {
        if (job.ownership_step) {
            if (auto owned = job.ownership_step(child.pid(), *identity); !owned) return fail(give_up(owned.error()));
        }
        // The engine is checked last before the release, so nothing the
        // ownership step waited on can widen the window for a swap.
        if (job.engine) {
            if (auto same = check_engine_unchanged(*job.engine); !same) return fail(give_up(same.error()));
            if (job.engine->reverify) {
                if (auto same = job.engine->reverify(); !same) return fail(give_up(same.error()));
            }
        }
        if (auto released = write_release(gate_write.get()); !released)
            return fail(give_up(label + "_spawn_gate_release_failed:" + released.error()));
        gate_write.reset();
        if (job.engine) {
            if (auto proven = await_godot_exec_identity(child.pid(), *job.engine, *identity); !proven)
                return fail(give_up(proven.error()));
        }
    } else if (job.ownership_step) {
        if (auto owned = job.ownership_step(child.pid(), *identity); !owned) return fail(give_up(owned.error()));
    }
    if (native_app_exit_started()) return fail(give_up(label + "_cancelled_for_app_exit"));

    UniqueFd out = child.take_stdout();
    UniqueFd err = child.take_stderr();
    if (!out) return fail(give_up(label + "_stdout_missing"));
    if (!err) return fail(give_up(label + "_stderr_missing"));
    auto out_reader = spawn_output_reader(std::move(out), label, "stdout", job.output_cap_bytes);
    if (!out_reader) return fail(give_up(out_reader.error()));
    readers.push_back(std::move(*out_reader));
    auto err_reader = spawn_output_reader(std::move(err), label, "stderr", job.output_cap_bytes);
    if (!err_reader) return fail(give_up(err_reader.error()));
    readers.push_back(std::move(*err_reader));

    const auto start = Clock::now();
    DeadlineState deadline{start + std::chrono::seconds(hard), start};
    enum class Way { stop, wait_failed, timed_out, exited } way;
    std::string why;
    int status = 0;
    while (true) {
        if (auto stop = ask_stop()) {
            way = Way::stop;
            why = *stop;
            break;
        }
        auto polled = poll_child_exit(child);
        if (!polled) {
            way = Way::wait_failed;
            why = polled.error();
            break;
        }
        if (*polled) {
            way = Way::exited;
            status = **polled;
            break;
        }
        if (job_deadline_passed(deadline, Clock::now())) {
            way = Way::timed_out;
            break;
        }
        std::this_thread::sleep_for(kSupervisionPoll);
    }

    if (way != Way::exited) {
        std::string head = way == Way::stop          ? why
                           : way == Way::wait_failed ? label + "_wait_failed:" + why
                                                     : label + "_timed_out";
        auto stopped = terminate_owned_process_group(child);
        if (!stopped) {
            queue_child_for_reaping(std::move(child), std::move(readers));
            return fail(head + ":" + stopped.error());
        }
        auto collected = collect_job_output(readers, label);
        if (!collected) return fail(head + ":" + collected.error());
        if (way == Way::timed_out && job.timeout_excerpt) {
            if (auto excerpt = timeout_output_excerpt((*collected)[0], (*collected)[1]))
                return fail(label + "_timed_out:\n" + *excerpt);
        }
        return fail(head);
    }

    auto members = query_process_group_members(child.pid());
    if (!members) {
        queue_child_for_reaping(std::move(child), std::move(readers));
        return fail(label + "_ownership_query_failed:" + members.error());
    }
    if (!members->empty()) {
        if (auto stopped = terminate_owned_process_group(child); !stopped) {
            queue_child_for_reaping(std::move(child), std::move(readers));
            return fail(label + "_descendants_survived:" + format_pid_list(*members) + ":" + stopped.error());
        }
    }
    auto collected = collect_job_output(readers, label);
    if (!collected) {
        if (!readers.empty()) queue_child_for_reaping(std::move(child), std::move(readers));
        return fail(collected.error());
    }
    if (WIFSIGNALED(status)) return fail(label + "_crashed_signal:" + std::to_string(WTERMSIG(status)));
    return SupervisedJobOutput{std::move((*collected)[0]), std::move((*collected)[1]), status, child.pid()};
}

}  // namespace zembrook::process
