#pragma once
// What start-up and exit ask of the playtests: the upload retry, the notice
// worker and the wait for sessions still being sent.

#include <chrono>
#include <filesystem>

#include "base/result.hpp"

namespace zembrook {

// Retries playtest uploads an earlier run left unfinished.
void start_playtest_upload_retry(const std::filesystem::path& data_folder);

// Publishes the notice state and starts "playtest-notices"; the error of a
// thread that could not start.
Status start_playtest_notices();

// Waits up to `limit` for playtest sessions still being sent; writes
// "playtest: exit_before_sent sessions=N" when some remain.
void wait_for_playtest_sends(std::chrono::milliseconds limit);

}  // namespace zembrook
