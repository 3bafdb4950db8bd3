// The commands the command surface answers itself: the browser-tab host
// check, the refusals of features that only the browser-tab surface offers,
// and the reopen-after-update slot.

#include "ipc/commands.hpp"

#include "codec/web_play_records.hpp"
#include "ipc/app_state.hpp"
#include "ipc/command_work.hpp"
#include "ipc/database_jobs.hpp"

namespace zembrook {
namespace {

using namespace ipc;
using codec::Json;
using codec::Usize;

Json browser_host() {
    Json answer;
    answer["browser"] = false;
    return answer;
}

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

// The noted chat lives in memory and this program never restarts itself to
// update, so there is never a chat to reopen.
Result<std::optional<std::string>> take_update_reopen_chat(AppHandle& app) {
    return run_blocking<std::optional<std::string>>([&app]() -> Result<std::optional<std::string>> {
        (void)managed_state_of(app);
        return std::nullopt;
    });
}

constexpr CommandEntry kCommands[] = {
    sync_command<&browser_host>("browser_host"),
    async_command<&web_play_output>("web_play_output", "runId", "lines", "started", "ended"),
    async_command<&read_web_play_pack>("read_web_play_pack", "runId", "index"),
    async_command<&browser_upload_part>("browser_upload_part", "chatId", "uploadId", "name", "index", "of", "base64"),
    async_command<&browser_download_prepare>("browser_download_prepare", "chatId", "kind"),
    async_command<&browser_download_part>("browser_download_part", "downloadId", "index"),
    async_command<&play_page_progress>("play_page_progress", "chatId"),
    async_command<&take_update_reopen_chat>("take_update_reopen_chat"),
};

}  // namespace

std::span<const ipc::CommandEntry> ipc_commands() { return kCommands; }

}  // namespace zembrook
