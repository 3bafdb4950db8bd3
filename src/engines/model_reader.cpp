#include "engines/model_reader.hpp"

#include <sys/stat.h>

#include <system_error>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "engines/game_side/game_side_texts.hpp"
#include "path_policy/root_handle.hpp"
#include "process/child_environment.hpp"
#include "process/run_stop_checks.hpp"
#include "process/supervised_job.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOutputTailChars = 1500;

// Removes the scratch folder however the read ends.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

std::string slashed(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

std::string last_chars(std::string_view text, std::size_t count) {
    std::size_t total = char_count(text);
    std::size_t pos = 0;
    for (std::size_t skipped = 0; total > count && skipped < total - count; ++skipped) next_char(text, pos);
    return std::string(text.substr(pos));
}

}  // namespace

Result<codec::Json> run_model_reader(const process::EngineExpectation& engine, const ModelReadRequest& request) {
    const std::string& model = request.model_path;
    if (!model.starts_with("res://") || model.find("..") != std::string::npos)
        return std::unexpected("model_read_invalid: " + model + " is not a res:// path in this game.");
    auto game = TRY(open_project_root(request.game_folder.string()));

    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected("model_read_scratch_failed:" + os_error_text(ec.value()));
    ScratchFolder scratch{temp / ("zembrook-model-read-" + new_uuid_v4())};
    if (::mkdir(scratch.path.c_str(), 0700) != 0) {
        std::string error = last_os_error();
        scratch.path.clear();  // not ours: never removed
        return std::unexpected("model_read_scratch_failed:" + error);
    }
    const fs::path script = scratch.path / "read_model.gd";
    const fs::path answer = scratch.path / "answer.json";
    if (auto wrote = write_own_file(script, read_model_script(), OwnFileWrite::keep_existing); !wrote)
        return std::unexpected("model_read_scratch_failed:" + std::string(own_file_error_reason(wrote.error())));

    process::SupervisedJob job;
    job.label = "model_read";
    job.command.program = engine.executable.string();
    job.command.args = {"--headless", "--path", ".", "--script", slashed(script.string()), "--", model,
                        slashed(answer.string())};
    job.working_folder_fd = game.fd.get();
    job.engine = engine;
    job.own_limit_seconds = 120;
    TRY(process::apply_editor_host_environment(job.command, request.game_folder, request.data_folder, false));
    if (request.resources_folder) process::apply_stage_assets_root_env(job.command, *request.resources_folder);
    const auto start = process::StopClock::now();
    job.stop_check = [cancelled = request.cancelled, start]() {
        return process::watch_model_read(cancelled, start, process::StopClock::now());
    };

    auto ran = process::run_supervised_godot_job(std::move(job));
    if (!ran) {
        const std::string& error = ran.error();
        if (error.starts_with("model_read_cancelled"))
            return std::unexpected(std::string("model_read_cancelled: The turn was stopped while Godot was reading the model."));
        if (error.starts_with("model_read_stopped_after_time_up") || error.starts_with("model_read_timed_out"))
            return std::unexpected(
                std::string("model_read_timeout: Godot did not finish reading the model in 120 s and was stopped."));
        return std::unexpected("model_read_failed: " + error);
    }
    auto bytes = read_own_file(answer, kMaxModelAnswerBytes);
    if (!bytes || !*bytes) {
        std::string printed(trim_whitespace(utf8_lossy(ran->stdout_bytes) + utf8_lossy(ran->stderr_bytes)));
        return std::unexpected("model_read_unanswered: Godot ran and wrote no read of the model. What it printed:\n" +
                               last_chars(printed, kOutputTailChars));
    }
    auto parsed = codec::Json::parse(**bytes);
    if (!parsed) return std::unexpected("model_read_invalid: Godot's read of the model is not JSON (" + parsed.error() + ").");
    return std::move(*parsed);
}

}  // namespace zembrook::engines
