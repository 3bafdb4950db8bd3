#include "diagnostics/session_roll.hpp"

#include <cstdio>
#include <string>

#include "base/own_files.hpp"
#include "base/text_scrub.hpp"
#include "telemetry/desktop_events.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

// The session records are small; a larger one counts as unreadable.
constexpr std::size_t kRecordMaxBytes = 1024 * 1024;

std::optional<codec::Json> read_json_file(const fs::path& path) {
    auto text = read_own_file(path, kRecordMaxBytes);
    if (!text) {
        // A link, pipe, folder or oversized file at the name was never
        // written by us: it counts as absent, and the start never waits on it.
        std::fprintf(stderr, "session_record_ignored:%s\n", text.error().c_str());
        return std::nullopt;
    }
    if (!*text) return std::nullopt;
    auto value = codec::Json::parse(**text);
    if (!value) return codec::Json(nullptr);  // there, but unreadable
    return *value;
}

std::string text_member(const codec::Json& value, std::string_view key) {
    const codec::Json* member = value.find(key);
    return member && member->as_string() ? *member->as_string() : std::string();
}

}  // namespace

std::optional<codec::Json> roll_session_records(const fs::path& data_folder) {
    // A data folder that cannot be looked into holds no records of ours, and
    // the start goes on.
    std::error_code folder_error;
    if (!fs::is_directory(data_folder, folder_error)) return std::nullopt;
    auto running = read_json_file(data_folder / "session-running-v1.json");
    auto panic = read_json_file(data_folder / "last-panic-v1.json");
    auto crash = read_json_file(data_folder / "last-crash-v1.json");
    auto stall = read_json_file(data_folder / "last-ui-stall-v1.json");
    // A marker that cannot even be looked at counts as absent.
    std::error_code ec;
    bool ended_by_setup = fs::exists(data_folder / "session-ended-by-setup-v1.json", ec);
    for (const char* name : {"last-panic-v1.json", "last-crash-v1.json", "last-ui-stall-v1.json",
                             "session-ended-by-setup-v1.json"})
        fs::remove(data_folder / name, ec);

    codec::Json properties = codec::Json::Object{};
    if (panic) {
        properties["endedBy"] = "panic";
        if (auto message = summarize_to_one_line(text_member(*panic, "message"))) properties["message"] = *message;
        if (auto thread = text_member(*panic, "thread"); !thread.empty()) properties["thread"] = thread;
    } else if (crash) {
        properties["endedBy"] = "crash";
    } else if (stall) {
        properties["endedBy"] = "ui_stall";
    } else if (running && !ended_by_setup) {
        // Still there: the session never reached its proper end.
        properties["endedBy"] = "unclean_exit";
    } else {
        return std::nullopt;
    }
    if (running && running->is_object()) {
        if (const auto* version = running->find("version"); version && version->as_string())
            properties["appVersion"] = *version->as_string();
    }
    return properties;
}

void record_app_closed(const fs::path& db_path) {
    track_desktop_event(db_path, "desktop.app_closed", codec::Json::Object{});
}

}  // namespace zembrook
