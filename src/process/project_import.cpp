#include "process/project_import.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "base/utf8.hpp"
#include "codec/json.hpp"
#include "process/child_environment.hpp"
#include "process/godot_jobs.hpp"
#include "process/godot_texts.hpp"
#include "process/import_generation.hpp"
#include "process/process_group.hpp"

namespace zembrook::process {
namespace {

std::mutex g_import_locks_mutex;  // guards g_import_locks (the table, not the imports)
std::map<std::string, std::shared_ptr<std::mutex>> g_import_locks;

std::shared_ptr<std::mutex> import_lock_for(const std::filesystem::path& project) {
    std::lock_guard lock(g_import_locks_mutex);
    auto& slot = g_import_locks[project.string()];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

}  // namespace

Result<ProjectImport> run_project_import(const EngineExpectation& engine, const std::filesystem::path& project,
                                         int project_fd) {
    auto lock = import_lock_for(project);
    std::lock_guard held(*lock);
    RunningImport running(project.string());
    // Raised before and after the whole import, the retry included, like
    // every editor import: what was built on an earlier import is stale.
    bump_project_import_generation(project.string());
    clear_editor_filesystem_cache(project_fd);
    auto run = run_supervised_godot_job(passive_import_job(engine, project_fd, false));
    if (!run && run.error().find("_crashed_signal:") != std::string::npos) {
        std::fprintf(stderr, "editor_import_crashed_once:%s\n", run.error().c_str());
        clear_editor_filesystem_cache(project_fd);
        run = run_supervised_godot_job(passive_import_job(engine, project_fd, false));
    }
    bump_project_import_generation(project.string());
    if (!run) return fail(run.error());
    std::string err = utf8_lossy(run->stderr_bytes);
    if (run->status != 0)
        return fail("native_import_failed:" + std::to_string(run->status) + ":" + summarize_stderr_lines(err));
    return ProjectImport{run->pid, std::move(err)};
}

Status find_requested_import_failure(std::string_view engine_stderr, const std::vector<std::string>& requested) {
    auto entries = import_target_list(requested);
    std::size_t begin = 0;
    while (begin < engine_stderr.size() && !entries.empty()) {
        auto end = engine_stderr.find('\n', begin);
        if (end == std::string_view::npos) end = engine_stderr.size();
        std::string_view line = engine_stderr.substr(begin, end - begin);
        begin = end + 1;
        auto at = line.find("ERROR:");
        if (at == std::string_view::npos || at >= 17) continue;
        std::string_view message = line.substr(at);
        while (!message.empty() && is_unicode_whitespace(char_before(message, message.size()))) {
            std::size_t back = message.size() - 1;
            while (back > 0 && (static_cast<unsigned char>(message[back]) & 0xC0) == 0x80) --back;
            message = message.substr(0, back);
        }
        for (const auto& entry : entries) {
            bool named = message.find("'" + entry.resource_path + "'") != std::string_view::npos ||
                         message.find("\"" + entry.resource_path + "\"") != std::string_view::npos;
            if (named) return fail("godot_import_failed:" + entry.kind + ":" + std::string(first_chars(message, 240)));
        }
    }
    return {};
}

std::string passive_import_report(pid_t pid) {
    codec::Json report;
    report["stat"] = "passed";
    report["validation"] = "passive_asset_import";
    report["godotVersion"] = "4.7.2.stable.official.ed1daf0bf";
    report["surface"] = "local_native_linux_x86_64";
    report["reapedPids"] = codec::Json::Array{codec::Json(static_cast<std::int64_t>(pid))};
    report["ownedPid"] = codec::Json::Array{};
    return report.dump();
}

}  // namespace zembrook::process
