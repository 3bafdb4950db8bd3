#include "director/process/spawn_proof.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "process/operation_journal.hpp"
#include "telemetry/desktop_events.hpp"
#include "telemetry/event_properties.hpp"

namespace zembrook::director {
namespace fs = std::filesystem;

DirectorFailure make_director_failure(std::string_view code) { return DirectorFailure::from_code(code); }

std::string make_install_incomplete_error(std::string error) {
    return "local_director_install_incomplete:" + std::move(error);
}

void report_turn_setup_failure(const fs::path& database_path, std::string_view part, std::string_view error) {
    std::fprintf(stderr, "director_turn_setup_failed:%.*s\n", static_cast<int>(part.size()), part.data());
    codec::Json extra = codec::Json::Object{};
    extra["part"] = codec::Json(part);
    track_desktop_event(database_path, "desktop.turn_setup_failed", reason_event_properties(error, extra));
}

std::shared_ptr<const PinnedGodot> resolve_turn_godot_editor(const fs::path& resources_folder, const fs::path&,
                                                             const fs::path& database_path) {
    auto pinned = resolve_pinned_godot(resources_folder);
    if (pinned) return *pinned;
    report_turn_setup_failure(database_path, "godot_editor", pinned.error());
    return nullptr;
}

Status prove_spawned_executable(pid_t pid, const fs::path& expected) {
    std::error_code ec;
    fs::path canonical = fs::canonical(expected, ec);
    if (ec) return fail("local_director_spawned_executable_query_failed");
    const std::string link_path = "/proc/" + std::to_string(pid) + "/exe";
    std::optional<fs::path> named;
    {
        char buffer[4096];
        ssize_t n = ::readlink(link_path.c_str(), buffer, sizeof buffer);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) named = fs::path(std::string(buffer, static_cast<std::size_t>(n)));
    }
    // Compared component by component, as paths.
    if (named && *named == canonical) return {};
    struct stat running {}, wanted {};
    const bool running_known = ::stat(link_path.c_str(), &running) == 0;
    const bool wanted_known = ::stat(canonical.c_str(), &wanted) == 0;
    if (running_known && wanted_known) {
        if (running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino) return {};
        return fail("local_director_spawned_executable_identity_mismatch");
    }
    if (!named) {
        std::fprintf(stderr, "director_spawned_executable_unnamed_by_procfs:%d\n", static_cast<int>(pid));
        return {};
    }
    return fail("local_director_spawned_executable_identity_mismatch");
}

Status cleanup_operation_job_root(const JobRootCleanup& cleanup) {
    auto settled = process::settle_operation_journal(cleanup.data_folder, cleanup.job_root);
    if (settled) return {};
    if (settled.error() != "operation_process_journal_missing") return settled;
    struct stat info {};
    if (::lstat(cleanup.job_root.c_str(), &info) != 0) return fail("local_director_operation_job_root_cleanup_failed");
    if (!S_ISDIR(info.st_mode)) return fail("local_director_operation_job_root_substituted");
    // remove_all takes a link inside the tree away as a link; it never
    // follows one.
    std::error_code ec;
    fs::remove_all(cleanup.job_root, ec);
    if (ec) return fail("local_director_operation_job_root_cleanup_failed");
    return {};
}

std::string settle_failed_launch(SupervisorState& state, pid_t pid, std::string failure,
                                 const std::optional<JobRootCleanup>& cleanup) {
    SharedCoordinatorChild child = find_supervised_session(state, pid);
    failure = settle_session_result(state, pid, std::move(failure));
    if (cleanup) {
        if (!child) {
            failure += ":local_director_process_ownership_missing";
        } else if (auto removed = cleanup_operation_job_root(*cleanup); !removed) {
            failure += ":" + removed.error();
        }
    }
    return failure;
}

}  // namespace zembrook::director
