#include "process/godot_texts.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "path_policy/godot_config.hpp"

namespace zembrook::process {
namespace {

std::string normalise(std::string path) {
    if (path.starts_with("\\\\?\\UNC\\")) path = "\\\\" + path.substr(8);
    else if (path.starts_with("\\\\?\\")) path = path.substr(4);
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

int named_components(std::string_view path) {
    int count = 0;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        auto end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(begin, end - begin);
        if (!piece.empty() && piece.back() != ':') ++count;
        begin = end + 1;
    }
    return count;
}

}  // namespace

std::vector<PathRedaction> build_path_redactions(const std::vector<std::string>& project_folders,
                                                 const std::optional<std::string>& engine_folder,
                                                 const std::optional<std::string>& support_folder,
                                                 const std::optional<std::string>& home_folder) {
    std::vector<PathRedaction> pairs;
    for (const auto& folder : project_folders) pairs.push_back({normalise(folder), "res://"});
    if (engine_folder) pairs.push_back({normalise(*engine_folder), "<engine>"});
    if (support_folder) pairs.push_back({normalise(*support_folder), "<support>"});
    if (home_folder) pairs.push_back({normalise(*home_folder), "%USERPROFILE%"});
    std::erase_if(pairs, [](const PathRedaction& p) { return named_components(p.path) < 2; });
    std::stable_sort(pairs.begin(), pairs.end(), [](const PathRedaction& a, const PathRedaction& b) {
        if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
        return a.path < b.path;
    });
    std::vector<PathRedaction> out;
    for (auto& pair : pairs)
        if (out.empty() || out.back().path != pair.path) out.push_back(std::move(pair));
    return out;
}

std::vector<ImportTarget> import_target_list(const std::vector<std::string>& relative_paths) {
    std::vector<ImportTarget> out;
    for (std::string path : relative_paths) {
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string_view name = path;
        if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
        std::string kind = "file";
        auto dot = name.rfind('.');
        if (dot != std::string_view::npos && dot != 0) {
            std::string_view extension = name.substr(dot + 1);
            if (std::ranges::all_of(extension, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); }))
                kind = ascii_lower(extension);
        }
        std::size_t start = path.find_first_not_of('/');
        out.push_back({"res://" + (start == std::string::npos ? std::string() : path.substr(start)), kind});
    }
    return out;
}

std::optional<std::string> read_declared_rendering_method(std::string_view project_godot) {
    return project_rendering_method(parse_godot_config_text(project_godot));
}

std::vector<OwnedSettingRow> owned_autoload_rows(const std::vector<std::string>& names) {
    std::vector<OwnedSettingRow> rows;
    for (const auto& name : names) rows.emplace_back("autoload/" + name, "an autoload the app puts back on every Play");
    return rows;
}

std::vector<OwnedSettingRow> owned_setting_rows(const std::vector<std::optional<std::string>>& keys,
                                                const std::vector<std::string>& left_out) {
    std::vector<OwnedSettingRow> rows;
    for (const auto& key : keys) {
        if (!key || std::find(left_out.begin(), left_out.end(), *key) != left_out.end()) continue;
        rows.emplace_back(*key, "a setting the app writes every time the game opens in the editor");
    }
    return rows;
}

}  // namespace zembrook::process
