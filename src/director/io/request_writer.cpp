#include "director/io/request_writer.hpp"

#include <string.h>

#include <cstdio>
#include <thread>

#include "base/utf8.hpp"
#include "director/process/end_classification.hpp"
#include "director/turn/failure_line.hpp"
#include "process/stdin_feeder.hpp"

namespace zembrook::director {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the request; zeroes it whatever way it goes.
struct WipedRequest {
    std::string bytes;
    explicit WipedRequest(std::string text) : bytes(std::move(text)) {}
    WipedRequest(WipedRequest&& other) noexcept : bytes(std::move(other.bytes)) { wipe_text(other.bytes); }
    WipedRequest(const WipedRequest&) = delete;
    ~WipedRequest() { wipe_text(bytes); }
};

bool is_code_word(std::string_view word) {
    if (word.empty() || word.size() > 128 || !(word[0] >= 'a' && word[0] <= 'z')) return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Waits 1 ms at a time until the flag is set or the deadline passes.
bool wait_flag(const std::shared_ptr<std::atomic<bool>>& flag, Clock::time_point deadline) {
    while (!flag->load()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The diagnostics of a failed write, beginning "coordinator=".
std::string write_failure_diagnostics(const SharedCoordinatorChild& child, bool timed_out) {
    const auto& limits = child->limits;
    const auto grace = Clock::now() + (timed_out ? std::chrono::milliseconds(0) : limits.write_failure_grace);
    std::optional<int> status;
    while (true) {
        {
            std::lock_guard lock(child->mutex);
            auto polled = poll_exit_locked(child->state);
            if (!polled) return "coordinator=wait_failed";
            status = *polled;
        }
        if (status || Clock::now() >= grace) break;
        std::this_thread::sleep_for(limits.write_failure_poll);
    }
    if (!status) return "coordinator=running";
    std::string text = "coordinator=" + describe_exit_status(*status);

    Result<std::vector<std::string>> drained;
    {
        std::lock_guard lock(child->mutex);
        drained = drain_director_pipe(child->state.error_readers, limits.write_failure_drain);
    }
    if (!drained) return text + " stderr=unread";
    std::string bytes = drained->empty() ? std::string() : std::move(drained->front());
    {
        std::lock_guard lock(child->mutex);
        child->state.crash_analysis = analyse_coordinator_output(bytes);
    }
    if (bytes.empty()) return text + " stderr=none";
    std::string line = "director_request_write_failed:" + text + ":" + std::to_string(bytes.size()) +
                       " bytes:" + escape_for_line(std::string_view(bytes).substr(0, 4096)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (auto cause = stderr_cause(bytes)) text += " cause=" + *cause;
    if (auto summary = stderr_summary(bytes); !summary.empty()) text += " stderr=" + summary;
    return text;
}

}  // namespace

void wipe_text(std::string& text) {
    if (text.capacity() > 0) ::explicit_bzero(text.data(), text.capacity());
    text.clear();
}

std::optional<std::string> stderr_cause(std::string_view bytes) {
    std::string_view rest = bytes;
    while (true) {
        auto feed = rest.rfind('\n');
        std::string_view line = feed == std::string_view::npos ? rest : rest.substr(feed + 1);
        if (is_coordinator_failure_line(line)) {
            auto value = codec::Json::parse(line);
            const codec::Json* code = value ? value->find("code") : nullptr;
            const std::string* text = code ? code->as_string() : nullptr;
            if (text && is_code_word(*text)) return *text;
            break;
        }
        if (feed == std::string_view::npos) break;
        rest = rest.substr(0, feed);
    }
    return script_error_code(bytes);
}

std::string stderr_summary(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string cleaned;
        std::size_t pos = 0;
        bool space = false;
        while (pos < line.size()) {
            std::size_t start = pos;
            char32_t c = next_char(line, pos);
            bool blank = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == ';' || is_unicode_whitespace(c);
            if (blank) {
                space = !cleaned.empty();
                continue;
            }
            if (space) cleaned.push_back(' ');
            space = false;
            cleaned.append(line, start, pos - start);
        }
        if (cleaned.empty()) continue;
        // The first 160 characters.
        std::size_t cut = 0, count = 0;
        while (cut < cleaned.size() && count < 160) {
            (void)next_char(cleaned, cut);
            ++count;
        }
        cleaned.resize(cut);
        return cleaned;
    }
    return {};
}

Result<std::vector<std::string>> drain_director_pipe(std::vector<process::OutputReader>& readers,
                                                     std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::vector<process::OutputReader> taken = std::move(readers);
    readers.clear();
    std::vector<std::string> outputs;
    std::vector<std::string> errors;
    for (auto& reader : taken) {
        if (!reader.message.valid()) {
            errors.push_back("local_director_pipe_drain_failed:channel is empty and sending half is closed");
            readers.push_back(std::move(reader));
            continue;
        }
        if (reader.message.wait_until(deadline) != std::future_status::ready) {
            errors.push_back("local_director_pipe_drain_failed:timed out waiting on channel");
            readers.push_back(std::move(reader));
            continue;
        }
        try {
            auto message = reader.message.get();
            if (message) outputs.push_back(std::move(*message));
            else errors.push_back(message.error());
        } catch (const std::future_error&) {
            errors.push_back("local_director_pipe_drain_failed:channel is empty and sending half is closed");
        } catch (...) {
            errors.push_back("local_director_pipe_reader_panicked");
        }
        if (!reader.thread || !wait_flag(reader.finished, deadline)) {
            errors.push_back("local_director_pipe_reader_unfinished");
            readers.push_back(std::move(reader));
            continue;
        }
        reader.thread->join();
    }
    if (!errors.empty()) {
        std::string joined;
        for (const auto& e : errors) joined += (joined.empty() ? "" : ";") + e;
        return fail(joined);
    }
    return outputs;
}

Status collect_stdin_writer_result(const SharedCoordinatorChild& child) {
    std::lock_guard lock(child->mutex);
    auto& slot = child->state.writer;
    if (!slot || !slot->outcome.valid()) return {};
    const auto limit = child->limits.writer_collect_limit;
    if (slot->outcome.wait_for(limit) != std::future_status::ready)
        return fail("local_director_write_timed_out:timed out waiting on channel");
    Status outcome;
    try {
        outcome = slot->outcome.get();
    } catch (...) {
        return fail("local_director_write_timed_out:channel is empty and sending half is closed");
    }
    if (!slot->thread || !wait_flag(slot->finished, Clock::now() + limit)) return fail("local_director_stdin_writer_unfinished");
    slot->thread->join();
    slot.reset();
    return outcome;
}

Status write_coordinator_request(const SharedCoordinatorChild& child, std::string request,
                                 const TurnOperationHandle* turn) {
    WipedRequest owned(std::move(request));
    {
        std::unique_lock lock(child->mutex);
        UniqueFd input = std::move(child->state.stdin_pipe);
        if (!input) return fail("local_director_stdin_missing");
        std::promise<Status> promise;
        WriterSlot slot;
        slot.outcome = promise.get_future();
        slot.finished = std::make_shared<std::atomic<bool>>(false);
        auto thread = spawn_named_thread(
            "zembrook-coordinator-in",
            [fd = std::move(input), promise = std::move(promise), bytes = std::move(owned), done = slot.finished]() mutable {
                Status written = process::write_all(fd.get(), bytes.bytes.data(), bytes.bytes.size());
                promise.set_value(std::move(written));
                wipe_text(bytes.bytes);
                fd.reset();
                done->store(true);
            });
        if (!thread) return fail("local_director_stdin_writer_unstarted:" + thread.error());
        slot.thread = std::move(*thread);
        child->state.writer = std::move(slot);
    }

    const auto& limits = child->limits;
    const auto deadline = Clock::now() + limits.request_write_limit;
    std::string failure;
    bool timed_out = false;
    while (true) {
        bool collect = false;
        {
            std::lock_guard lock(child->mutex);
            auto& state = child->state;
            if (!state.writer) return {};
            if (!state.writer->thread || state.writer->finished->load() || state.exited()) {
                collect = true;
            } else {
                auto polled = poll_exit_locked(state);
                if (!polled) failure = polled.error();
                else if (*polled) collect = true;
            }
        }
        if (!failure.empty()) break;
        if (collect) {
            auto outcome = collect_stdin_writer_result(child);
            if (outcome) return {};
            failure = outcome.error();
            break;
        }
        if (turn && turn->cancelled()) return fail("local_director_cancelled");
        if (Clock::now() >= deadline) {
            failure = "local_director_write_timed_out:the coordinator had not taken its request after " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.request_write_limit).count()) +
                      " s";
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(limits.request_write_poll);
    }
    if (turn && turn->cancelled()) return fail("local_director_cancelled");
    return fail(failure + " " + write_failure_diagnostics(child, timed_out));
}

}  // namespace zembrook::director
