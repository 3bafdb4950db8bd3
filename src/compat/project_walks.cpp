#include "compat/project_walks.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "path_policy/bounded_scan.hpp"
#include "path_policy/root_handle.hpp"

namespace zembrook::compat {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_regular_following_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holds_project_godot(const std::string& folder) {
    return is_regular_following_links(join_rooted_path(folder, "project.godot"));
}

// The names in a folder, without "." and ".."; none when it cannot be listed.
std::optional<std::vector<std::string>> list_names(const std::string& folder, std::uint64_t& budget) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (budget == 0) break;
        --budget;
        names.emplace_back(name);
    }
    return names;
}

// `inner` is `outer` or lies below it, component-wise.
bool folder_at_or_below(std::string_view inner, std::string_view outer) {
    if (outer == "/") return true;
    return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

bool has_hidden_component(std::string_view relative) {
    std::size_t at = 0;
    while (true) {
        std::size_t slash = relative.find('/', at);
        if (is_hidden_folder_name(relative.substr(at, slash == std::string_view::npos ? std::string_view::npos
                                                                                     : slash - at))) {
            return true;
        }
        if (slash == std::string_view::npos) return false;
        at = slash + 1;
    }
}

}  // namespace

bool is_hidden_folder_name(std::string_view component) {
    return component.starts_with('.') && component != ".zembrook";
}

Result<std::vector<std::string>> find_godot_projects_under(std::string_view folder, std::uint32_t max_depth,
                                                           const StopCheck& stop) {
    std::vector<std::string> found;
    std::vector<std::string> level{std::string(folder)};
    std::uint64_t budget = kLargeTreeEntries;
    for (std::uint32_t depth = 0;; ++depth) {
        std::vector<std::string> next;
        for (const auto& current : level) {
            if (auto stopped = run_stop_check(stop); !stopped) return std::unexpected(std::move(stopped.error()));
            if (holds_project_godot(current)) {
                found.push_back(current);
                continue;
            }
            if (depth >= max_depth) continue;
            auto names = list_names(current, budget);
            if (!names) continue;
            std::sort(names->begin(), names->end());
            for (const auto& name : *names) {
                if (name.starts_with('.') || name == "node_modules") continue;
                std::string path = join_rooted_path(current, name);
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
                next.push_back(std::move(path));
            }
        }
        if (depth >= max_depth || next.empty()) break;
        level = std::move(next);
    }
    return found;
}

LinkedFileIndex index_linked_project_files(std::string_view project_folder, const std::vector<std::string>& links,
                                           const StopCheck& stop) {
    struct Item {
        std::string relative;
        std::string absolute;
        std::vector<std::string> ancestors;  // canonical folders entered on the way
    };
    LinkedFileIndex index;
    std::vector<Item> stack;
    for (const auto& link : links) stack.push_back(Item{link, join_rooted_path(project_folder, link), {}});
    std::uint64_t budget = kLargeTreeEntries;
    while (!stack.empty()) {
        if (index.size() >= kLinkedFileIndexCap || budget == 0) break;
        --budget;
        if (!run_stop_check(stop)) break;
        Item item = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (::stat(item.absolute.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            index.insert_or_assign(item.relative, item.absolute);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        if (item.ancestors.size() >= kLargeTreeDepth) continue;
        if (has_hidden_component(item.relative) || holds_project_godot(item.absolute)) continue;
        auto canonical = canonical_path(item.absolute);
        if (!canonical) continue;
        // A link back to a folder on the way, or above it, would walk again.
        bool loops = std::any_of(item.ancestors.begin(), item.ancestors.end(),
                                 [&](const std::string& ancestor) { return folder_at_or_below(ancestor, *canonical); });
        if (loops) continue;
        std::uint64_t listing_budget = budget;
        auto names = list_names(item.absolute, listing_budget);
        if (!names) continue;
        std::vector<std::string> ancestors = item.ancestors;
        ancestors.push_back(*canonical);
        for (const auto& name : *names) {
            stack.push_back(Item{item.relative + "/" + name, join_rooted_path(item.absolute, name), ancestors});
        }
    }
    return index;
}

Result<RootedScanResult> walk_project_tree(const ProjectRootHandle& root, const StopCheck& stop,
                                           std::function<bool(std::string_view)> skip_folder) {
    RootedScanOptions options = RootedScanOptions::limited(kLargeTreeEntries, kNoLimit, kLargeTreeDepth, stop);
    options.allow_symlinks = true;
    options.skip_folder = std::move(skip_folder);
    return scan_rooted_tree(root, options);
}

}  // namespace zembrook::compat
