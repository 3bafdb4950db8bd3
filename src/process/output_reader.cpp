#include "process/output_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/os_error.hpp"

namespace zembrook::process {

Result<OutputReader> spawn_output_reader(UniqueFd pipe, std::string_view label, std::string_view stream,
                                         std::size_t cap) {
    std::promise<Result<std::string>> promise;
    OutputReader reader;
    reader.message = promise.get_future();
    reader.finished = std::make_shared<std::atomic<bool>>(false);
    auto body = [fd = std::move(pipe), promise = std::move(promise), finished = reader.finished,
                 prefix = std::string(label) + "_" + std::string(stream), cap]() mutable {
        std::string bytes;
        Result<std::string> result = std::string{};
        char buffer[65536];
        try {
        while (true) {
            std::size_t room = cap + 1 - bytes.size();
            ssize_t n = ::read(fd.get(), buffer, std::min(room, sizeof buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = fail(prefix + "_read_failed:" + last_os_error());
                break;
            }
            if (n == 0) {
                result = std::move(bytes);
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() > cap) {
                result = fail(prefix + "_output_oversize:" + std::to_string(bytes.size()) + ">" + std::to_string(cap));
                break;
            }
        }
        } catch (...) {
            // A reader that fails in itself (out of memory) reports it as
            // an abnormal end, not as the child's output.
            fd.reset();
            promise.set_exception(std::current_exception());
            finished->store(true);
            return;
        }
        fd.reset();
        promise.set_value(std::move(result));
        finished->store(true);
    };
    auto thread = spawn_named_thread(std::string(label.substr(0, 8)) + "-" + std::string(stream), std::move(body));
    if (!thread) return fail(std::string(label) + "_" + std::string(stream) + "_reader_failed:" + thread.error());
    reader.thread.emplace(std::move(*thread));
    return reader;
}

Result<std::vector<std::string>> collect_job_output(std::vector<OutputReader>& readers, std::string_view label) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    std::vector<std::string> outputs;
    std::vector<OutputReader> unfinished;
    std::string error;
    auto remember = [&](std::string text) {
        if (error.empty()) error = std::move(text);
    };
    for (auto& reader : readers) {
        if (!reader.message.valid() ||
            reader.message.wait_until(deadline) != std::future_status::ready) {
            remember(std::string(label) + "_pipe_drain_failed:" +
                     (reader.message.valid() ? "timed out waiting for the reader" : "the reader's channel is closed"));
            unfinished.push_back(std::move(reader));
            continue;
        }
        try {
            auto message = reader.message.get();
            if (message) outputs.push_back(std::move(*message));
            else remember(message.error());
        } catch (...) {
            remember(std::string(label) + "_pipe_reader_panicked");
        }
        while (!reader.finished->load() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!reader.finished->load()) {
            remember(std::string(label) + "_pipe_reader_unfinished");
            unfinished.push_back(std::move(reader));
            continue;
        }
        if (reader.thread) reader.thread->join();
    }
    readers = std::move(unfinished);
    if (!error.empty()) return fail(error);
    return outputs;
}

}  // namespace zembrook::process
