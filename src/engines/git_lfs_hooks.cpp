#include "engines/git_lfs_hooks.hpp"

#include <string>
#include <vector>

#include "base/own_files.hpp"
#include "base/utf8.hpp"

namespace zembrook::engines {
namespace {

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < line.size()) {
        while (i < line.size() && white(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !white(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace

bool hook_runs_git_lfs(const std::filesystem::path& hooks_folder, std::string_view hook) {
    // Hooks may be links (a shared hooks folder); any regular file is read.
    std::error_code error;
    auto target = std::filesystem::canonical(hooks_folder / std::string(hook), error);
    if (error) return false;
    auto bytes = read_own_file(target, kGitHookMaxBytes);
    if (!bytes || !*bytes) return false;
    const std::string text = utf8_lossy(**bytes);
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        auto words = words_of(std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start));
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].ends_with("git") && i + 2 < words.size() && words[i + 1] == "lfs" && words[i + 2] == hook)
                return true;
            if (words[i].ends_with("git-lfs") && i + 1 < words.size() && words[i + 1] == hook) return true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace zembrook::engines
