#pragma once
// Reading a child's output on threads of their own, so a child never blocks
// on a full pipe, and collecting it afterwards within a fixed bound.

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_thread.hpp"
#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::process {

inline constexpr std::size_t kJobOutputCap = 8 * 1024 * 1024;

// One reader thread and its one message: the bytes of its stream, or
// "<label>_<stream>_read_failed:<error>" or
// "<label>_<stream>_output_oversize:<read>><cap>". The thread reads at most
// cap + 1 bytes, then closes its pipe end (a child writing on gets a broken
// pipe).
struct OutputReader {
    std::optional<NamedThread> thread;  // set once started
    std::future<Result<std::string>> message;
    std::shared_ptr<std::atomic<bool>> finished;
};

Result<OutputReader> spawn_output_reader(UniqueFd pipe, std::string_view label, std::string_view stream,
                                         std::size_t cap);

// Waits for every reader's message, in order, until 2 seconds after the
// call in all. Returns the bytes of each reader, or the first error met:
// a reader's own error, "<label>_pipe_drain_failed:<why>",
// "<label>_pipe_reader_panicked" or "<label>_pipe_reader_unfinished".
// On return `readers` holds exactly the readers that did not finish.
Result<std::vector<std::string>> collect_job_output(std::vector<OutputReader>& readers, std::string_view label);

}  // namespace zembrook::process
