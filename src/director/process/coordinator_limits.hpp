#pragma once
// Every wait and cap of a coordinator's run in one place: the values below
// are the program's own; tests shorten them.

#include <chrono>
#include <cstddef>

namespace zembrook::director {

using Millis = std::chrono::milliseconds;

struct CoordinatorLimits {
    // Standard output: one line, and the whole stream (which grows by the
    // same amount for each whole `stdout_cap_period` of the reader's life).
    std::size_t stdout_line_bytes = 1048576;
    std::size_t stdout_bytes = 8388608;
    std::chrono::seconds stdout_cap_period{1800};
    std::size_t stderr_bytes = 8388608;

    // Listing the group with pgrep.
    Millis group_query_limit{2000};
    Millis group_query_reap{1000};
    Millis group_query_poll{10};
    std::size_t group_query_output_bytes = 65536;

    // Stopping the group.
    Millis stop_grace{500};
    Millis stop_grace_poll{5};
    Millis stop_wait{2000};
    Millis stop_poll{25};

    // The warm-up commands.
    Millis quiet_command_limit{120000};
    Millis quiet_command_poll{50};

    // The request.
    Millis request_write_limit{60000};
    Millis request_write_poll{10};
    Millis writer_collect_limit{2000};
    Millis write_failure_grace{2000};
    Millis write_failure_poll{25};
    Millis write_failure_drain{500};

    // The session loop.
    Millis session_poll{25};
    Millis flush_interval{250};
    std::chrono::seconds invalid_line_grace{2};
    std::size_t lines_per_round = 4096;
    Millis final_envelopes_limit{2000};
    Millis final_drain_limit{2000};

    // The turn's time limits.
    Millis least_deadline{10000};
    Millis hard_deadline_extra{30000};
};

}  // namespace zembrook::director
