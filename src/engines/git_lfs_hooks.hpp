#pragma once
// Whether a git hook already hands over to Git LFS, so setting LFS up for a
// game repository never writes a second call into it.

#include <filesystem>
#include <string_view>

namespace zembrook::engines {

// Largest hook file read; a larger one is not ours to judge and counts as
// not calling LFS.
inline constexpr std::uintmax_t kGitHookMaxBytes = 1024 * 1024;

// True when some line of the hook holds "<…git> lfs <hook>" or
// "<…git-lfs> <hook>" as consecutive words.
bool hook_runs_git_lfs(const std::filesystem::path& hooks_folder, std::string_view hook);

}  // namespace zembrook::engines
