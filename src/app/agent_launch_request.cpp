#include "app/agent_launch_request.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/agent_launch_client.hpp"
#include "base/named_thread.hpp"
#include "ipc/app_handle.hpp"
#include "projects/agent_launch_work.hpp"

namespace zembrook::app {
namespace fs = std::filesystem;
namespace {

// A real folder (not a link) of this user, private to them.
std::optional<std::pair<dev_t, ino_t>> private_folder_identity(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

Status check_agent_launch_answer_file(const fs::path& file) {
    auto refused = [&] { return fail("agent_launch_answer_outside_folder:" + file.string()); };
    fs::path name = file.filename();
    if (!file.is_absolute() || name.empty() || name == "." || name == ".." || file.parent_path().filename() == "..")
        return refused();
    auto parent = private_folder_identity(file.parent_path());
    if (!parent) return refused();
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::vector<fs::path> answer_folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        answer_folders.push_back(agent_launch_answer_folder_for(std::string_view(runtime), temp, ::geteuid()));
    answer_folders.push_back(agent_launch_answer_folder_for(std::nullopt, temp, ::geteuid()));
    for (const auto& folder : answer_folders)
        if (private_folder_identity(folder) == parent) return {};
    return refused();
}

codec::Json agent_launch_answer(ipc::AppHandle& app, const AgentLaunchArgs& request) {
    codec::Json answer = codec::Json::Object{};
    auto failed = [&](std::string error) {
        answer["ok"] = false;
        answer["error"] = std::move(error);
        return answer;
    };
    if (request.error) return failed(*request.error);
    if (app.managed_state() == nullptr) return failed("app_not_started");
    projects::AgentLaunchWork work;
    work.open_game = request.open_game;
    work.two_d = request.two_d;
    if (request.your_own_agent != YourOwnAgent::not_given) work.your_own_agent = request.your_own_agent == YourOwnAgent::on;
    auto done = projects::carry_out_agent_launch(*app.managed_state(), work);
    if (!done) return failed(done.error());
    answer = std::move(*done);
    answer["ok"] = true;
    return answer;
}

void run_agent_launch_request(ipc::AppHandle& app, const AgentLaunchArgs& request) {
    codec::Json answer = agent_launch_answer(app, request);
    const codec::Json* error = answer.find("error");
    if (error != nullptr && error->is_string())
        std::fprintf(stderr, "agent_launch_failed:%s\n", error->as_string()->c_str());
    else
        std::fputs("agent_launch_answered\n", stderr);
    if (!request.answer_file) return;
    if (auto allowed = check_agent_launch_answer_file(*request.answer_file); !allowed) {
        std::fprintf(stderr, "agent_launch_answer_unwritten:%s\n", allowed.error().c_str());
        return;
    }
    // When the answer's write began (wall clock, microseconds), logged once
    // it is in place: how long the client then takes to pick it up can be
    // read against its own clock, the write's own syncs included.
    auto began = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    if (auto written = write_agent_launch_answer(*request.answer_file, answer.dump()); !written) {
        std::fprintf(stderr, "agent_launch_answer_unwritten:%s\n", written.error().c_str());
        return;
    }
    std::fprintf(stderr, "agent_launch_answer_written:%lld\n", static_cast<long long>(began.count()));
}

bool spawn_agent_launch_thread(ipc::AppHandle& app, std::span<const std::string> args, const fs::path& working_folder) {
    auto request = parse_agent_launch_args(args, working_folder);
    if (!request) return false;
    // The handle lives as long as the process; the thread owns its request.
    auto thread = spawn_named_thread("zembrook-agent-launch",
                                     [&app, request = std::move(*request)] { run_agent_launch_request(app, request); });
    if (!thread) std::fprintf(stderr, "agent_launch_unstarted:%s\n", thread.error().c_str());
    return true;
}

}  // namespace zembrook::app
