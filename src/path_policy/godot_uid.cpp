#include "path_policy/godot_uid.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "base/utf8.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook {
namespace {

// A ".uid" file holds one short line; the header of a scene fits well in this.
constexpr std::size_t kUidFileLimit = 4096;
constexpr std::size_t kHeaderLineLimit = 8192;

// The start of a regular file, never waiting on a pipe or a device.
std::optional<std::string> read_file_start(const std::string& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = ::read(fd.get(), out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

struct Folder {
    std::string absolute;
    std::string relative;  // "" for the project folder
};

}  // namespace

bool is_godot_uid_text(std::string_view text) {
    if (!text.starts_with("uid://")) return false;
    std::string_view rest = text.substr(6);
    if (rest.empty() || rest.size() > 16) return false;
    for (char c : rest) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::optional<std::string> resolve_uid_path(std::string_view project_folder, std::string_view uid) {
    if (!is_godot_uid_text(uid)) return std::nullopt;
    const std::string needle = "uid=\"" + std::string(uid) + "\"";
    std::vector<Folder> stack{{std::string(project_folder), ""}};
    std::set<std::string> visited_links;
    std::size_t counted = 0;
    while (!stack.empty()) {
        Folder folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.absolute.c_str());
        if (dir == nullptr) continue;
        std::vector<std::pair<std::string, unsigned char>> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++counted > kUidSearchEntries) {
                ::closedir(dir);
                return std::nullopt;
            }
            if (name.starts_with('.')) continue;
            names.emplace_back(std::string(name), entry->d_type);
        }
        ::closedir(dir);
        for (const auto& [name, type] : names) {
            std::string absolute = join_rooted_path(folder.absolute, name);
            std::string relative = folder.relative.empty() ? name : folder.relative + "/" + name;
            struct stat own {};
            if (::lstat(absolute.c_str(), &own) != 0) continue;
            bool is_file = S_ISREG(own.st_mode);
            if (S_ISDIR(own.st_mode)) {
                stack.push_back({absolute, relative});
                continue;
            }
            if (S_ISLNK(own.st_mode)) {
                struct stat target {};
                if (::stat(absolute.c_str(), &target) != 0) continue;
                if (S_ISDIR(target.st_mode)) {
                    auto canonical = canonical_path(absolute);
                    if (canonical && visited_links.insert(*canonical).second) stack.push_back({absolute, relative});
                    continue;
                }
                is_file = S_ISREG(target.st_mode);
            }
            if (!is_file) continue;
            if (name.size() >= 4 && name.ends_with(".uid")) {
                auto text = read_file_start(absolute, kUidFileLimit);
                if (!text || !is_valid_utf8(*text)) continue;
                if (trim_whitespace(*text) == uid) return "res://" + relative.substr(0, relative.size() - 4);
                continue;
            }
            if (name.size() > 5 && (name.ends_with(".tscn") || name.ends_with(".tres"))) {
                auto start = read_file_start(absolute, kHeaderLineLimit);
                if (!start) continue;
                std::string_view line = *start;
                line = line.substr(0, line.find('\n'));
                if ((line.starts_with("[gd_scene") || line.starts_with("[gd_resource")) &&
                    line.find(needle) != std::string_view::npos) {
                    return "res://" + relative;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace zembrook
