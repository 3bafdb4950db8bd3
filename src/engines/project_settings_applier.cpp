#include "engines/project_settings_applier.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "engines/game_side/game_side_texts.hpp"
#include "path_policy/owned_fd.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;
using codec::Json;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ProjectSettingsApplierFile::~ProjectSettingsApplierFile() {
    if (path_.empty()) return;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "project_settings_applier_cleanup_failed:%s\n", last_os_error().c_str());
}

Result<ProjectSettingsApplierFile> create_project_settings_applier_in(const fs::path& folder) {
    fs::path path = folder / ("zembrook-apply-project-settings-" + new_uuid_v4() + ".gd");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::unexpected("project_settings_applier_create_failed:" + last_os_error());
    // From here the handle owns the file, so a failed write removes it.
    ProjectSettingsApplierFile file(path);
    if (!write_all(fd.get(), game_side_text("settings_applier")) || ::fsync(fd.get()) != 0)
        return std::unexpected("project_settings_applier_write_failed:" + last_os_error());
    if (int error = fd.close_checked(); error != 0)
        return std::unexpected("project_settings_applier_write_failed:" + os_error_text(error));
    return file;
}

Result<ProjectSettingsApplierFile> create_project_settings_applier() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected("project_settings_applier_create_failed:" + os_error_text(ec.value()));
    return create_project_settings_applier_in(temp);
}

std::vector<std::string> list_project_setting_names(std::string_view text) {
    std::vector<std::string> names;
    std::string section;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || std::string_view("\t \",;]}").find(line.front()) != std::string_view::npos) continue;
        std::string_view trimmed = trim_whitespace(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            section = std::string(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(trim_whitespace(line.substr(0, eq)));
        names.push_back(section.empty() ? key : section + "/" + key);
    }
    return names;
}

Result<Json> input_action_request(const Json& arguments, const std::vector<std::string>& owned_settings) {
    const Json* name = arguments.find("name");
    const std::string* text = name != nullptr ? name->as_string() : nullptr;
    if (text == nullptr || trim_whitespace(*text).empty())
        return std::unexpected(std::string("bad_request: Pass name, such as \"jump\"."));
    const std::string key = "input/" + std::string(trim_whitespace(*text));
    if (std::find(owned_settings.begin(), owned_settings.end(), key) != owned_settings.end())
        return std::unexpected("owned_by_zembrook: " + key + " is Zembrook's own, so nothing was changed.");
    Json::Object action;
    action.emplace("name", *name);
    for (std::string_view field : {"events", "deadzone", "remove"})
        if (const Json* value = arguments.find(field)) action.emplace(field, *value);
    Json::Object request;
    request.emplace("inputAction", Json(std::move(action)));
    return Json(std::move(request));
}

}  // namespace zembrook::engines
