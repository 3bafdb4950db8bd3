#include "engines/project_settings_run.hpp"

#include <cstdio>
#include <mutex>

#include "base/utf8.hpp"
#include "editor/opening_marker.hpp"
#include "engines/app_addons.hpp"
#include "engines/engine_probe_input.hpp"
#include "engines/engine_rows.hpp"
#include "engines/import_retry.hpp"
#include "engines/project_settings_applier.hpp"
#include "engines/startup.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/removal.hpp"
#include "path_policy/rooted_path.hpp"
#include "process/child_environment.hpp"
#include "process/supervised_job.hpp"
#include "runtime/pinned_godot.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using codec::Json;

constexpr std::string_view kRequestFile = ".zembrook/project-settings-request.json";
constexpr std::string_view kAnswerFile = ".zembrook/project-settings-answer.json";
constexpr std::string_view kLogFile = ".zembrook/project-settings.log";
constexpr std::uint64_t kMaxAnswerBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kMaxLogBytes = 64 * 1024 * 1024;
constexpr std::size_t kPrintedTailBytes = 4096;
constexpr int kAttempts = 2;

// One settings change at a time in the whole program, for every project.
std::mutex g_project_settings_lock;

bool says_missing(std::string_view text) {
    return text.find("os error 2)") != std::string_view::npos || text.find("No such file") != std::string_view::npos;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string last_bytes_at_boundary(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t start = text.size() - limit;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return std::string(text.substr(start));
}

}  // namespace

std::string project_settings_printed_tail(const ProjectRootHandle& root, std::string_view printed) {
    auto log = read_rooted_file_optional(root, kLogFile, kMaxLogBytes);
    if (log && *log) {
        std::string text = utf8_lossy(**log);
        if (!trim_whitespace(text).empty()) return last_bytes_at_boundary(text, kPrintedTailBytes);
    }
    return last_bytes_at_boundary(printed, kPrintedTailBytes);
}

Result<Json> apply_project_settings(const fs::path& resources_folder, const ProjectRootHandle& root, Json request,
                                    process::CancelQuery cancelled, const ProjectSettingsLimits& limits) {
    std::lock_guard held(g_project_settings_lock);
    const auto waited = editor::wait_while_editor_opening(fs::path(root.path), limits.editor_wait, cancelled);
    if (waited >= std::chrono::milliseconds(100))
        std::fprintf(stderr, "project_godot_write_held_while_editor_opened:%lldms\n",
                     static_cast<long long>(waited.count()));

    auto engine = TRY(project_engine_or_pinned(resources_folder, root));
    if (auto made = create_rooted_directories(root, ".zembrook"); !made)
        return fail("project_settings_request_dir_failed:" + made.error());
    if (auto removed = remove_rooted_file(root, kAnswerFile); !removed && !says_missing(removed.error()))
        return fail("project_settings_answer_clear_failed:" + removed.error());

    if (!request.is_object()) return fail("project_settings_request_invalid:the request is not an object");
    const std::string nonce = new_uuid_v4();
    request["nonce"] = nonce;
    request["answer"] = utf8_lossy((fs::path(root.path) / kAnswerFile).string());
    if (auto wrote = write_rooted_file_atomic(root, kRequestFile, request.dump(), AtomicWriteMode::Replace); !wrote)
        return fail("project_settings_request_write_failed:" + wrote.error());
    auto applier = TRY(create_project_settings_applier());

    const auto data_folder = engine_probe_folder();
    const bool made_elsewhere = is_project_made_elsewhere(root);
    Result<process::SupervisedJobOutput> run = fail("project_settings_write_not_run");
    bool answered_before_stop = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        auto job = process::project_settings_job(engine, root.fd.get(), fs::path(root.path), applier.path(), cancelled,
                                                 process::JobClock::now(), limits.attempt);
        process::apply_dotnet_for_godot(job.command, process::dotnet_sdk_services(), data_folder);
        TRY(process::apply_editor_host_environment(job.command, fs::path(root.path), data_folder, made_elsewhere));
        run = process::run_supervised_godot_job(std::move(job));
        const bool out_of_time = !run && contains(run.error(), "project_settings_stopped_after_time_up");
        if (!out_of_time) break;
        auto answer = read_rooted_file_optional(root, kAnswerFile, kMaxAnswerBytes);
        if (answer && *answer) {
            answered_before_stop = true;  // it answered, then did not quit
            break;
        }
        if (attempt < kAttempts)
            std::fprintf(stderr, "project_settings_write_stuck:attempt=%d:trying_again\n", attempt);
    }

    std::string printed;
    if (!answered_before_stop) {
        if (!run) {
            if (contains(run.error(), "project_settings_cancelled"))
                return fail(
                    "project_settings_cancelled: The turn was stopped while the change was being written. project.godot "
                    "is either as it was or fully changed; read it back with zembrook_project_settings.");
            if (contains(run.error(), "project_settings_stopped_after_time_up"))
                return fail("project_settings_timeout: The engine did not finish writing the change in " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.attempt).count()) +
                            " s, " + std::to_string(kAttempts) +
                            " times, and was stopped each time. project.godot is either as it was or fully changed; "
                            "read it back with zembrook_project_settings. What the engine printed before it was "
                            "stopped:\n" +
                            project_settings_printed_tail(root, ""));
            return fail(run.error());
        }
        printed = utf8_lossy(run->stdout_bytes) + utf8_lossy(run->stderr_bytes);
    }

    auto answer_text = TRY(read_rooted_file_optional(root, kAnswerFile, kMaxAnswerBytes));
    if (!answer_text)
        return fail("project_settings_unanswered: The engine ran but gave no answer, so project.godot is as it was. "
                    "What it printed:\n" +
                    project_settings_printed_tail(root, printed));
    auto answer = Json::parse(*answer_text);
    if (!answer) return fail("project_settings_answer_invalid: " + answer.error());
    const Json* answered_nonce = answer->find("nonce");
    if (answered_nonce == nullptr || answered_nonce->as_string() == nullptr || *answered_nonce->as_string() != nonce)
        return fail(std::string("project_settings_answer_invalid: the answer on disk is not this run's."));
    const Json* ok = answer->find("ok");
    if (ok != nullptr && ok->as_bool() == std::optional<bool>(true)) {
        answer->as_object()->erase("nonce");
        answer->as_object()->erase("ok");
        // No hosted editor runs in this build, so no plug-in is there to tell.
        return std::move(*answer);
    }
    const Json* code = answer->find("code");
    const Json* message = answer->find("message");
    return fail((code != nullptr && code->as_string() ? *code->as_string() : std::string("project_settings_failed")) +
                ": " + (message != nullptr && message->as_string() ? *message->as_string() : std::string()));
}

std::vector<process::OwnedSettingRow> list_owned_project_settings() {
    return process::owned_autoload_rows({"StageGround", "StageDirectorCodeApply", "StagePlayView", "StagePlayShell",
                                         "StagePlayAgent", "ZembrookRooms", "ZembrookRooms", "ZembrookThumbnail",
                                         "StagePreviewSurface", "StageCapabilities"});
}

Result<Json> edit_project_input_actions(const fs::path& resources_folder, const ProjectRootHandle& root,
                                        const Json& arguments, process::CancelQuery cancelled,
                                        const ProjectSettingsLimits& limits) {
    std::vector<std::string> owned;
    for (auto& setting : list_owned_project_settings()) owned.push_back(std::move(setting.first));
    auto request = TRY(input_action_request(arguments, owned));
    return apply_project_settings(resources_folder, root, std::move(request), std::move(cancelled), limits);
}

}  // namespace zembrook::engines
