// The commands the command surface answers itself: the page's small process
// flags, the clock check, the refusals of features that only the browser-tab
// surface offers, the screen event report, and two jobs around the data folder.

#include "account/sign_in_poll_nudge.hpp"
#include "app/after_play_flag.hpp"
#include "codec/web_play_records.hpp"
#include "diagnostics/reveal_in_file_manager.hpp"
#include "diagnostics/server_clock.hpp"
#include "lib/app_state.hpp"
#include "lib/chat_host_flags.hpp"
#include "lib/command_families.hpp"
#include "lib/command_work.hpp"
#include "lib/database_jobs.hpp"
#include "lib/screen_event.hpp"
#include "playtests/playtest_notice_wake.hpp"
#include "telemetry/product_events.hpp"

namespace zembrook::lib {

namespace {

using codec::Json;
using codec::Usize;

Json browser_host() {
    Json answer;
    answer["browser"] = false;
    return answer;
}

struct ClockStatus {
    std::optional<std::int64_t> offset_s;
    bool wrong = false;
};
ZEMBROOK_RECORD(ClockStatus, optional_null<&R::offset_s>("offsetS"), required<&R::wrong>("wrong"));

// A difference of up to 300 seconds either way counts as right.
ClockStatus clock_status() {
    auto offset = server_clock_offset();
    return ClockStatus{offset, offset && (*offset >= 301 || *offset <= -301)};
}

void note_after_play(bool on) { set_after_play(on); }
void note_window_shows_chat(bool shows) { set_window_shows_chat(shows); }
void nudge_sign_in_poll() { nudge_sign_in_poll_now(); }
void wake_playtest_notices() { wake_playtest_notice_worker(); }

// The browser-tab features: arguments are decoded (and refused when bad), then
// dropped unread.
Status web_play_output(std::uint64_t, std::optional<std::vector<codec::TabRunLine>>, std::optional<bool>,
                       std::optional<codec::TabRunEnd>) {
    return fail("web_play_unavailable");
}
Status read_web_play_pack(std::uint64_t, Usize) { return fail("web_play_unavailable"); }
Status browser_upload_part(AppState&, std::string, std::string, std::string, Usize, Usize, std::string) {
    return fail("browser_files_unavailable");
}
Status browser_download_prepare(AppState&, std::string, std::string) { return fail("browser_files_unavailable"); }
Status browser_download_part(std::string, Usize) { return fail("browser_files_unavailable"); }
Status play_page_progress(std::string) { return fail("play_page_unavailable"); }

Status report_screen_event(AppState& state, std::string event_name, Json metadata) {
    auto properties = TRY(screen_event_properties(event_name, metadata));
    // Whether telemetry stored it is its own business; the page gets null.
    (void)record_product_event(state.local_db_path(), event_name, properties);
    return {};
}

// The noted chat lives in memory and this program never restarts itself to
// update, so there is never a chat to reopen.
Result<std::optional<std::string>> take_update_reopen_chat(AppHandle& app) {
    return run_blocking<std::optional<std::string>>([&app]() -> Result<std::optional<std::string>> {
        (void)managed_state_of(app);
        return std::nullopt;
    });
}

Status open_data_folder(AppHandle& app) {
    return run_blocking<void>([&app]() -> Status { return reveal_in_file_manager(managed_state_of(app).data_folder()); });
}

constexpr CommandEntry kSurfaceCommands[] = {
    sync_command<&browser_host>("browser_host"),
    sync_command<&clock_status>("clock_status"),
    sync_command<&note_after_play>("note_after_play", "on"),
    sync_command<&note_window_shows_chat>("note_window_shows_chat", "shows"),
    sync_command<&nudge_sign_in_poll>("nudge_sign_in_poll"),
    sync_command<&wake_playtest_notices>("wake_playtest_notices"),
    async_command<&web_play_output>("web_play_output", "runId", "lines", "started", "ended"),
    async_command<&read_web_play_pack>("read_web_play_pack", "runId", "index"),
    async_command<&browser_upload_part>("browser_upload_part", "chatId", "uploadId", "name", "index", "of", "base64"),
    async_command<&browser_download_prepare>("browser_download_prepare", "chatId", "kind"),
    async_command<&browser_download_part>("browser_download_part", "downloadId", "index"),
    async_command<&play_page_progress>("play_page_progress", "chatId"),
    async_command<&report_screen_event>("report_screen_event", "eventName", "metadata"),
    async_command<&take_update_reopen_chat>("take_update_reopen_chat"),
    async_command<&open_data_folder>("open_data_folder"),
};

}  // namespace

std::span<const CommandEntry> surface_commands() { return kSurfaceCommands; }

}  // namespace zembrook::lib
