#include "director/process/session_loop.hpp"

#include <thread>

#include "director/io/request_writer.hpp"
#include "director/process/coordinator_group.hpp"
#include "director/startup.hpp"
#include "director/turn/live_state.hpp"

namespace zembrook::director {
namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    std::vector<StdoutItem> items;
    std::optional<std::string> reader_error;
};

// Step 2: the lines available now, without waiting.
Round take_lines(CoordinatorChild& child) {
    Round round;
    std::lock_guard lock(child.mutex);
    auto& output = child.state.output;
    if (!output || output->finished) return round;
    for (std::size_t i = 0; i < child.limits.lines_per_round; ++i) {
        StdoutItem item;
        auto taken = output->channel->try_take(item);
        if (taken == StdoutChannel::Take::empty) break;
        if (taken == StdoutChannel::Take::closed) {
            output->finished = true;
            break;
        }
        if (item.kind == StdoutItem::Kind::error) {
            output->finished = true;
            round.reader_error = std::move(item.bytes);
            break;
        }
        round.items.push_back(std::move(item));
    }
    return round;
}

}  // namespace

SessionOutcome run_coordinator_session(SessionLoopInput input) {
    auto& child = input.child;
    const auto& limits = child->limits;
    const pid_t pid = child->pid;
    auto notify = input.turn_streamed ? input.turn_streamed : [](const std::string& chat) { notify_turn_streamed(chat); };
    CoordinatorResponseReader reader = create_coordinator_response_reader(input.chat_id, input.operation_id);
    CoordinatorSession* session = input.session;
    std::optional<Clock::time_point> invalid_since;
    std::optional<Clock::time_point> last_notice;
    std::uint64_t notified_counter = 0;

    auto settle = [&](std::string text) {
        if (input.supervisor) text = settle_session_result(*input.supervisor, pid, std::move(text));
        return SessionOutcome{std::move(text), std::nullopt};
    };
    auto finish = [&](SessionOutcome outcome) {
        if (input.job_root) {
            if (auto removed = cleanup_operation_job_root(*input.job_root); !removed) {
                if (outcome.failure) *outcome.failure += ":" + removed.error();
                else outcome = SessionOutcome{removed.error(), std::nullopt};
            }
        }
        return outcome;
    };
    auto flush = [&](Clock::time_point now) -> Status {
        if (!session) return {};
        if (!session->last_persist || now - *session->last_persist >= limits.flush_interval)
            TRY_STATUS(persist_streamed_messages(*session, now));
        if (session->change_counter != notified_counter &&
            (!last_notice || now - *last_notice >= limits.flush_interval)) {
            notify(input.chat_id);
            notified_counter = session->change_counter;
            last_notice = now;
        }
        return {};
    };

    std::optional<int> exit_status;
    while (true) {
        if (input.operation && input.operation->cancelled()) return finish(settle("local_director_cancelled"));

        Round round = take_lines(*child);
        for (const auto& item : round.items) {
            auto event = read_stdout_item(reader, item);
            if (event && session) apply_turn_event(*session, *event);
        }
        if (reader.error) {
            std::lock_guard lock(child->mutex);
            if (child->state.output) child->state.output->stream_flag->store(1);
        }
        if (round.reader_error) return finish(settle(*round.reader_error));

        if (auto flushed = flush(Clock::now()); !flushed) return finish(settle(flushed.error()));

        Result<std::optional<int>> polled = [&] {
            std::lock_guard lock(child->mutex);
            return poll_exit_locked(child->state);
        }();
        if (!polled) return finish(settle(polled.error()));
        if (*polled) {
            exit_status = *polled;
            break;
        }
        if (reader.error) {
            const auto now = Clock::now();
            if (!invalid_since) invalid_since = now;
            if (now - *invalid_since >= limits.invalid_line_grace)
                return finish(settle(*reader.error + ";diagnostic=stream_line_invalid;phase=streaming"));
        }
        if (Clock::now() >= input.deadline) return finish(settle("local_director_coordinator_timeout"));
        std::this_thread::sleep_for(limits.session_poll);
    }

    // The coordinator has exited.
    if (auto stopped = stop_coordinator_group(pid, child); !stopped) return finish(SessionOutcome{stopped.error(), std::nullopt});
    Status final_envelopes = handle_coordinator_envelope(child, reader, session);
    Status last_flush = session ? persist_streamed_messages(*session, Clock::now()) : Status{};
    if (session && session->change_counter != notified_counter) notify(input.chat_id);
    Result<std::vector<std::string>> drained;
    std::size_t readers_left = 0;
    std::optional<int> status;
    {
        std::lock_guard lock(child->mutex);
        drained = drain_director_pipe(child->state.error_readers, limits.final_drain_limit);
        readers_left = child->state.error_readers.size();
        status = child->state.exit_status();
    }
    auto unregister = [&] {
        if (input.supervisor) forget_supervised_session(*input.supervisor, pid);
    };
    if (!final_envelopes) {
        unregister();
        return finish(SessionOutcome{final_envelopes.error(), std::nullopt});
    }
    if (!last_flush) {
        unregister();
        return finish(SessionOutcome{last_flush.error(), std::nullopt});
    }
    if (!drained) {
        if (readers_left == 0) unregister();
        return finish(SessionOutcome{drained.error(), std::nullopt});
    }
    unregister();
    if (!status) return finish(SessionOutcome{"local_director_status_missing", std::nullopt});

    SessionExit exit;
    exit.stderr_text = drained->empty() ? std::nullopt : std::optional<std::string>(std::move(drained->front()));
    exit.exit_status = *status;
    exit.response = finish_coordinator_response(std::move(reader));

    std::string phase = "starting";
    if (input.request_written) {
        auto path = turn_live_file_path(input.support_folder, input.operation_id);
        auto live = path ? read_turn_live_state(*path) : std::nullopt;
        phase = std::string(turn_live_phase(true, live));
    }
    CoordinatorEnd end{0, exit.stderr_text.value_or(std::string()), *status};
    report_coordinator_failure(child, end, phase, input.operation_id, input.database_path);
    return finish(SessionOutcome{std::nullopt, std::move(exit)});
}

}  // namespace zembrook::director
