#include "projects/agent_launch_work.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace zembrook::projects {

Result<std::filesystem::path> read_selected_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(folder, ec);
    if (ec) return fail("selected_folder_unavailable:" + os_error_text(ec.value()));
    struct stat st {};
    if (::lstat(canonical.c_str(), &st) != 0) return fail("selected_folder_metadata_failed:" + last_os_error());
    if (!S_ISDIR(st.st_mode)) return fail("selected_folder_is_not_directory");
    return canonical;
}

Result<codec::Json> carry_out_agent_launch(AppState&, const AgentLaunchWork& work) {
    if (work.open_game) {
        TRY(read_selected_folder(*work.open_game));
        return fail("agent_launch_open_game_unavailable:opening a game from the command line is not in this build");
    }
    return fail("agent_launch_your_own_agent_unavailable:the agent connection is not in this build");
}

}  // namespace zembrook::projects
