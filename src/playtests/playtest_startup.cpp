#include "playtests/playtest_startup.hpp"

namespace zembrook {

// Playtest sessions are recorded and sent only once hosted playtests exist:
// until then no upload is unfinished, no notice is due and nothing is sent.
void start_playtest_upload_retry(const std::filesystem::path&) {}

Status start_playtest_notices() { return {}; }

void wait_for_playtest_sends(std::chrono::milliseconds) {}

}  // namespace zembrook
