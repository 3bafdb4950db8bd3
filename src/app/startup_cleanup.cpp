#include "app/startup_cleanup.hpp"

#include <cstdio>

#include "app/startup_marks.hpp"
#include "asset_turns/asset_turn_recovery.hpp"
#include "base/named_thread.hpp"
#include "export/export_runs.hpp"
#include "assets/asset_recovery.hpp"
#include "attachments/staging.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::app {

ServedTurnFolders remove_served_turn_folders(const std::filesystem::path& data_folder) {
    namespace fs = std::filesystem;
    ServedTurnFolders counts;
    // A listing that fails part way ends that listing: what it did not reach
    // waits for the next start.
    std::error_code ec;
    const fs::directory_iterator end;
    for (fs::directory_iterator sessions(data_folder / "codex-app-server-v1" / "sessions", ec); !ec && sessions != end;
         sessions.increment(ec)) {
        for (const char* sub : {"claude-code", "served"}) {
            fs::path folder = sessions->path() / sub;
            std::error_code folder_error;
            if (!fs::is_directory(fs::symlink_status(folder, folder_error))) continue;
            for (fs::directory_iterator turns(folder, folder_error); !folder_error && turns != end;
                 turns.increment(folder_error)) {
                std::string name = turns->path().filename().string();
                if (!name.starts_with("turn-")) continue;
                // A link to a folder is not a turn folder of ours.
                std::error_code turn_error;
                if (!fs::is_directory(turns->symlink_status(turn_error))) continue;
                fs::remove_all(turns->path(), turn_error);
                if (turn_error) ++counts.left;
                else ++counts.removed;
            }
        }
    }
    return counts;
}

void run_startup_cleanup(const CleanupInputs& inputs) {
    mark_startup_phase("startup_cleanup_started");
    auto served = remove_served_turn_folders(inputs.data_folder);
    if (served.removed + served.left > 0)
        std::fprintf(stderr, "served_turn_folders_removed:%zu:left:%zu\n", served.removed, served.left);
    mark_startup_phase("served_turn_folders_removed");
    // Each failure is a line on standard error and a recovery event; the
    // clean-up goes on.
    auto report = [&](std::string_view code, const std::string& error) {
        std::fprintf(stderr, "%.*s:%s\n", static_cast<int>(code.size()), code.data(), error.c_str());
        track_desktop_event(inputs.database_path, "desktop.startup_recovery_failed", error_event_properties(error));
    };
    if (auto done = recover_local_asset_turns(inputs.data_folder); !done)
        report("asset_turn_startup_scavenge_pending", done.error());
    mark_startup_phase("asset_turns_scavenged");
    if (auto done = attachments::clear_attachment_staging(inputs.data_folder); !done)
        report("attachment_staging_startup_scavenge_failed", done.error());
    mark_startup_phase("attachment_staging_cleared");
    if (auto done = clear_asset_reference_staging(inputs.data_folder); !done)
        report("asset_reference_staging_startup_scavenge_failed", done.error());
    mark_startup_phase("asset_reference_staging_cleared");
    if (auto set_aside = recover_exports_at_startup(inputs.data_folder, inputs.runtime_resources_folder); !set_aside) {
        report("export_startup_recovery_pending", set_aside.error());
    } else {
        for (const auto& item : *set_aside) report("export_operation_set_aside", item);
    }
    mark_startup_phase("export_recovered");
}

Status spawn_startup_cleanup_thread(CleanupInputs inputs, std::function<void()> on_end) {
    set_startup_cleanup_running(true);
    auto thread = spawn_named_thread("zembrook-startup-cleanup", [inputs = std::move(inputs), on_end] {
        // The flag clears on every way out, so no waiter blocks for ever.
        struct Clear {
            ~Clear() { set_startup_cleanup_running(false); }
        } clear_on_exit;
        run_startup_cleanup(inputs);
        set_startup_cleanup_running(false);
        if (on_end) on_end();
    });
    if (!thread) {
        set_startup_cleanup_running(false);
        return fail("startup_cleanup_thread_failed:" + thread.error());
    }
    return {};
}

}  // namespace zembrook::app
