#include "engines/project_backup.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "engines/folder_checks.hpp"
#include "path_policy/atomic_write.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/godot_config.hpp"
#include "path_policy/root_handle.hpp"
#include "process/supervised_job.hpp"

namespace zembrook::engines {
namespace {

bool is_git_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }


std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

bool inside_git_repository(std::string_view folder) {
    std::filesystem::path at{std::string(folder)};
    while (true) {
        struct stat st{};
        if (::lstat((at / ".git").c_str(), &st) == 0) return true;
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
}

bool git_tree_is_clean(std::string_view folder) {
    if (!inside_git_repository(folder)) return false;
    auto git = find_in_path("git");
    if (!git) return false;
    process::SupervisedJob job;
    job.label = "project_engine_git_status";
    job.mode = process::StartMode::direct;
    job.command.program = git->string();
    job.command.args = {"-c", "credential.helper=", "-C", std::string(folder), "status", "--porcelain"};
    // Never a prompt nobody can answer.
    job.command.set_env("GIT_TERMINAL_PROMPT", "0");
    job.command.set_env("GIT_OPTIONAL_LOCKS", "0");
    job.deadline_seconds_override = kGitStatusSeconds;
    auto run = process::run_supervised_godot_job(std::move(job));
    if (!run || !WIFEXITED(run->status) || WEXITSTATUS(run->status) != 0) return false;
    return std::all_of(run->stdout_bytes.begin(), run->stdout_bytes.end(), is_git_white);
}

Result<ProjectEngineBackup> project_engine_backup_body(std::string_view folder_path) {
    auto folder = TRY(read_selected_folder_identity(folder_path));
    ProjectEngineBackup answer;
    answer.git_repository = inside_git_repository(folder.path);
    answer.git_clean_tree = answer.git_repository && git_tree_is_clean(folder.path);
    return answer;
}

std::vector<std::string> split_project_godot_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> replace_features_engine_version(std::string_view text, std::string_view version) {
    std::vector<std::string> lines = split_project_godot_lines(text);
    bool changed = false;
    const std::string quoted_version = fmt::format("\"{}\"", version);
    for (auto& line : lines) {
        if (!line.starts_with("config/features=")) continue;
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '"' || line[i] == '(' || line[i] == ')' || line[i] == ',') {
                auto piece = trim_whitespace(std::string_view(line).substr(start, i - start));
                if (is_version_like_feature(piece)) pieces.emplace_back(piece);
                start = i + 1;
            }
        }
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        for (const auto& piece : pieces) {
            if (piece == version) continue;
            std::string quoted = "\"" + piece + "\"";
            if (line.find(quoted) == std::string::npos) continue;
            line = replace_all(line, quoted, quoted_version);
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    const std::string_view ending = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += ending;
    }
    return out;
}

Result<bool> upgrade_project_engine_body(std::string_view folder_path) {
    auto folder = TRY(read_selected_folder_identity(folder_path));
    auto root = TRY(open_project_root(folder.path, UnixFileIdentity{folder.device, folder.inode}));
    return pin_project_engine_version(root);
}

Result<bool> pin_project_engine_version(const ProjectRootHandle& root) {
    auto bytes = read_rooted_file(root, "project.godot", kProjectGodotMaxBytes);
    if (!bytes) return fail("project_engine_project_godot_unreadable:" + bytes.error());
    if (!is_valid_utf8(*bytes)) return fail("project_engine_project_godot_not_utf8");
    auto rewritten = replace_features_engine_version(*bytes, kEngineSeries);
    if (!rewritten) return false;
    auto written = write_rooted_file_atomic(root, "project.godot", *rewritten, AtomicWriteMode::Replace);
    if (!written) return fail("project_engine_project_godot_write_failed:" + written.error());
    return true;
}

}  // namespace zembrook::engines

// The codecs of the records project_backup.hpp declares.
namespace zembrook::engines {
ZEMBROOK_RECORD_CODEC(ProjectEngineBackup);
}  // namespace zembrook::engines
