#include "app/startup_failure.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "app/session_records.hpp"
#include "base/app_version.hpp"
#include "base/text_scrub.hpp"
#include "embedded/app_context.hpp"
#include "state/local_db.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::app {
namespace {

constexpr std::string_view kDownloadPageButton = "Open the download page";
constexpr std::string_view kDownloadLatestButton = "Download latest version";
constexpr std::string_view kCopyDetailsButton = "Copy details";
constexpr std::string_view kCloseButton = "Close";

// Set once the failure is recorded and its dialog is about to show.
std::atomic<bool> g_failure_told{false};

}  // namespace

bool startup_failure_told() { return g_failure_told; }

void end_failed_start() {
    std::fflush(nullptr);
    _exit(1);
}

// Every code the installed-tree check gives: a pinned file of the runtime
// ("pinned_<file>_..."), the lock and its copy, the resources folder, the
// coordinator's input lock and the inventory. They all mean the installed
// files were changed, so they all get the installed-files dialog.
bool is_installed_files_failure(std::string_view error) {
    constexpr std::string_view kPrefixes[] = {"pinned_",         "installed_resource_", "resource_lock_",
                                              "resource_root_",  "resource_path_",      "coordinator_lock_",
                                              "coordinator_builder_"};
    for (auto prefix : kPrefixes)
        if (error.starts_with(prefix)) return true;
    return false;
}

shell::MessageDialog startup_failure_dialog(std::string_view error) {
    const std::string website(embedded::kProductWebsite);
    shell::MessageDialog dialog;
    dialog.title = "Zembrook could not start";
    dialog.kind = shell::MessageDialog::Kind::error;
    dialog.parent_label = "main";
    if (is_installed_files_failure(error)) {
        dialog.message =
            "Zembrook could not start: one of its installed files was changed or is being held by another program "
            "on this computer.\n\nRestart your computer, then install Zembrook again from " +
            website + ". Your games are kept. If your antivirus flagged Zembrook, allow it there first.";
        dialog.buttons = {std::string(kDownloadPageButton), std::string(kCloseButton)};
    } else {
        dialog.message =
            "Zembrook could not start: one of its startup steps failed on this computer.\n\nQuit and reopen the "
            "app. If it happens again, download and install the latest version from " +
            website +
            ": your games and chats are kept. If that does not fix it, press Copy details and paste them in the "
            "Zembrook Discord.";
        dialog.buttons = {std::string(kDownloadLatestButton), std::string(kCopyDetailsButton),
                          std::string(kCloseButton)};
    }
    return dialog;
}

std::string startup_failure_details(std::string_view error) {
    return std::string(embedded::kProductName) + " " + std::string(kAppVersion) +
           " on linux\nstartup failed: " + std::string(error);
}

codec::Json startup_failure_properties(std::string_view error) {
    if (is_installed_files_failure(error)) return installed_resource_failure_properties(error);
    return error_event_properties(error);
}

void report_startup_failure(shell::App& app, std::string_view error) {
    std::fprintf(stderr, "[zembrook-desktop] startup failed: %.*s\n", static_cast<int>(error.size()), error.data());
    std::fflush(stderr);

    auto db_path = std::filesystem::path(app.paths().data) / kLocalStateFileName;
    if (!error.starts_with("local_database_") && !error.starts_with("local_data_directory_")) {
        track_desktop_event_now(db_path, "desktop.startup_failed", startup_failure_properties(error));
    } else if (auto client = read_local_client_record(db_path)) {
        // The database cannot carry the event: it goes under the
        // installation's own identity instead.
        send_startup_failure_without_database(*client, "desktop.startup_failed", startup_failure_properties(error));
    } else {
        std::fputs("desktop.startup_failed_local_client_file_missing\n", stderr);
    }
    // Told as a failed start, so the next start does not count it a crash.
    end_session_record();
    // A quit request while the dialog shows ends the failed start as the
    // dialog's Close would (the exit sequence needs a started program).
    g_failure_told = true;

    auto dialog = startup_failure_dialog(error);
    auto pressed = app.message_dialog(dialog);
    if (pressed && *pressed < dialog.buttons.size()) {
        const std::string& button = dialog.buttons[*pressed];
        if (button == kDownloadPageButton || button == kDownloadLatestButton) {
            if (auto opened = app.open_externally(embedded::kProductWebsite); !opened)
                std::fprintf(stderr, "%s\n", opened.error().c_str());
        } else if (button == kCopyDetailsButton)
            app.set_clipboard_text(startup_failure_details(error));
    }
    end_failed_start();
}

}  // namespace zembrook::app
