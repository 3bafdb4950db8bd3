#pragma once
// What start-up and exit ask of the playtests, in their least form: hosted
// playtests are not built yet, so no upload can be unfinished, no notice is
// due and no session is being sent. Each step below says what it does today.

#include <chrono>
#include <filesystem>

#include "base/result.hpp"

namespace zembrook {

// Starts nothing: no earlier run can have left an upload unfinished.
void start_playtest_upload_retry(const std::filesystem::path& data_folder);

// Starts no "playtest-notices" worker and succeeds: there are no notices to
// watch for, so `wake_playtest_notice_worker` finds no channel.
Status start_playtest_notices();

// Returns at once: no playtest session is ever being sent.
void wait_for_playtest_sends(std::chrono::milliseconds limit);

}  // namespace zembrook
