#include "engines/engine_report.hpp"

#include "base/utf8.hpp"
#include "engines/engine_rows.hpp"
#include "state/local_db.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::engines {
namespace {

using codec::Json;

constexpr std::uint64_t kMaxProjectGodotBytes = 4 * 1024 * 1024;

// The capability names of the report, script table then class table.
constexpr std::string_view kReportCapabilities[] = {
    "editor_plugin",    "chat_dock",     "editor_agent",   "play_shell", "game_agent", "video_autopilot",
    "settings_applier", "world_runtime", "builder_native", "rooms",      "webview",
};

bool is_series_piece(std::string_view piece) {
    auto dot = piece.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == piece.size()) return false;
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (i != dot && !is_ascii_digit(static_cast<unsigned char>(piece[i]))) return false;
    return true;
}

}  // namespace

std::optional<std::string> read_project_feature_version(const std::filesystem::path& project_folder) {
    auto root = open_project_root(project_folder.string());
    if (!root) return std::nullopt;
    auto text = read_rooted_file_optional(*root, "project.godot", kMaxProjectGodotBytes);
    if (!text || !*text) return std::nullopt;
    std::string_view rest = **text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.starts_with("config/features=")) continue;
        // The pieces between double quotes: the series is the one like "4.7".
        std::size_t start = 0;
        while (start <= line.size()) {
            auto quote = line.find('"', start);
            std::string_view piece = line.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
            if (is_series_piece(piece)) return std::string(piece);
            if (quote == std::string_view::npos) break;
            start = quote + 1;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> missing_probe_capabilities(const EngineProbe& probe) {
    std::vector<std::string> missing;
    for (std::string_view name : kReportCapabilities) {
        auto it = probe.components.find(std::string(name));
        if (it == probe.components.end() || !it->second.loads) missing.emplace_back(name);
    }
    return missing;
}

Json build_project_engine_report(std::string_view chosen_path, const Result<ReadGodotEngine>& read,
                                 const std::filesystem::path& project_folder,
                                 const std::function<Result<EngineProbe>(const ReadGodotEngine&)>& probe) {
    Json::Object report;
    if (!read) {
        std::string series = read_project_feature_version(project_folder).value_or("");
        report.emplace("path", utf8_lossy(chosen_path));
        report.emplace("version", series);
        report.emplace("series", series);
        for (std::string_view flag : {"dotnet", "editorTools", "playRuntime", "chatDock"}) report.emplace(flag, false);
        report.emplace("missing", true);
        return Json(std::move(report));
    }
    auto probed = probe(*read);
    Json::Object found;
    if (probed) {
        found.emplace("tier", probed->tier);
        Json::Array missing;
        for (auto& name : missing_probe_capabilities(*probed)) missing.emplace_back(std::move(name));
        found.emplace("missing", std::move(missing));
    } else {
        found.emplace("tier", "files");
        found.emplace("missing", Json::Array{});
        found.emplace("error", probed.error());
    }
    report.emplace("path", utf8_lossy(read->engine.executable.string()));
    report.emplace("version", read->version);
    report.emplace("series", std::to_string(read->major) + "." + std::to_string(read->minor));
    report.emplace("dotnet", read->dotnet);
    report.emplace("editorTools", probed ? probe_has_editor_agent(*probed) : false);
    report.emplace("playRuntime", probed ? has_native_play_capabilities(*probed) : false);
    report.emplace("chatDock", probed ? has_editor_chat_capabilities(*probed) : false);
    report.emplace("missing", false);
    report.emplace("probe", Json(std::move(found)));
    return Json(std::move(report));
}

Json project_engine_report(std::string_view chosen_path, const Result<ReadGodotEngine>& read,
                           const std::filesystem::path& project_folder, const EngineWorkFolders& folders) {
    return build_project_engine_report(chosen_path, read, project_folder,
                                       [&](const ReadGodotEngine& engine) { return probe_godot_engine(engine, folders); });
}

Json project_engine_report(const std::filesystem::path& db_path, const std::filesystem::path& project_folder) {
    auto db = open_local_state_db(db_path);
    if (!db) return nullptr;
    auto choice = find_godot_engine_choice(*db, project_folder);
    if (!choice) return nullptr;
    return project_engine_report(*choice, read_verified_godot_engine(std::filesystem::path(*choice)), project_folder,
                                 recorded_engine_work_folders());
}

bool project_engine_lacks_native_play(const std::filesystem::path& project_folder) {
    auto choice = lookup_godot_engine_choice(project_folder);
    if (!choice) return false;
    auto engine = read_verified_godot_engine(std::filesystem::path(*choice));
    if (!engine) return true;
    auto probe = probe_godot_engine(*engine, recorded_engine_work_folders());
    return !probe || !has_native_play_capabilities(*probe);
}

}  // namespace zembrook::engines
