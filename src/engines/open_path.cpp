#include "engines/open_path.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "base/utf8.hpp"
#include "engines/project_zip.hpp"

namespace zembrook::engines {
namespace {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool exists_no_follow(const std::filesystem::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ascii_lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

Result<codec::Json> inspect_open_path(std::string_view path) {
    if (!is_absolute(path)) return fail("open_path_not_absolute");
    codec::Json answer = codec::Json::Object{};
    const std::string c_path(path);
    struct stat st{};
    // A NUL byte cannot name anything on disk.
    if (c_path.find('\0') != std::string::npos || ::stat(c_path.c_str(), &st) != 0) {
        answer["kind"] = "missing";
        return answer;
    }
    if (S_ISDIR(st.st_mode)) {
        answer["kind"] = "folder";
        answer["folderPath"] = std::string(path);
        return answer;
    }
    const std::filesystem::path fs_path(c_path);
    if (!fs_path.has_filename()) {
        answer["kind"] = "file";
        return answer;
    }
    const std::string name = ascii_lower(utf8_lossy(fs_path.filename().string()));
    if (name == "project.godot" && fs_path.has_parent_path()) {
        answer["kind"] = "project-file";
        answer["folderPath"] = utf8_lossy(fs_path.parent_path().string());
        return answer;
    }
    if (name.ends_with(".zip")) {
        auto target = zip_target_folder(fs_path);
        answer["kind"] = "zip";
        answer["zipPath"] = std::string(path);
        answer["folderPath"] = target ? codec::Json(utf8_lossy(target->string())) : codec::Json(nullptr);
        answer["folderExists"] = target.has_value() && exists_no_follow(*target);
        auto projects = list_zip_projects(fs_path);
        codec::Json::Array list;
        if (projects)
            for (auto& p : *projects) list.emplace_back(utf8_lossy(p));
        answer["projects"] = std::move(list);
        answer["error"] = projects ? codec::Json(nullptr) : codec::Json(projects.error());
        return answer;
    }
    answer["kind"] = "file";
    return answer;
}

Result<std::string> unpack_project_zip_at(std::string_view zip_path, const StopCheck& check) {
    if (!is_absolute(zip_path)) return fail("open_path_not_absolute");
    const std::filesystem::path zip{std::string(zip_path)};
    auto target = zip_target_folder(zip);
    if (!target) return fail("project_zip_unpack_failed: This .zip's name can't name a folder.");
    TRY_STATUS(unpack_project_zip_into(zip, *target, check));
    return utf8_lossy(target->string());
}

}  // namespace zembrook::engines
