#pragma once
// A copy of the stand-in Godot in a fresh folder, its state folder and a
// project folder, for tests of the supervised runner.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "path_policy/owned_fd.hpp"
#include "process/engine_identity.hpp"
#include "process/supervised_job.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::test {

namespace fs = std::filesystem;

struct FakeCall {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd;
    pid_t pid = 0;
    pid_t pgid = 0;
    pid_t grandchild = 0;
    std::string fds;
};

class FakeGodot {
public:
    FakeGodot() : root_(fs::canonical(dir_.path())) {
        fs::create_directories(root_ / "engine");
        fs::create_directories(root_ / "state");
        fs::create_directories(root_ / "project");
        exe_ = root_ / "engine" / "godot";
        fs::copy_file(ZEMBROOK_FAKE_GODOT, exe_);
        project_fd_ = UniqueFd(::open((root_ / "project").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    const fs::path& root() const { return root_; }
    const fs::path& exe() const { return exe_; }
    fs::path state() const { return root_ / "state"; }
    fs::path project() const { return root_ / "project"; }
    int project_fd() const { return project_fd_.get(); }

    void behave(const std::string& lines) { write_file(state() / "behaviour", lines); }

    process::EngineExpectation engine() const {
        auto identity = process::read_engine_file_identity(exe_);
        if (!identity) throw std::runtime_error(identity.error());
        return {exe_, *identity, false, {}};
    }

    process::SupervisedJob job(std::vector<std::string> args, std::string label = "godot_test") const {
        process::SupervisedJob job;
        job.label = std::move(label);
        job.command.program = exe_.string();
        job.command.args = std::move(args);
        job.command.set_env("ZEMBROOK_FAKE_GODOT_STATE", state().string());
        job.working_folder_fd = project_fd();
        job.engine = engine();
        return job;
    }

    std::vector<FakeCall> calls() const {
        std::vector<FakeCall> out;
        for (int n = 1; fs::exists(state() / "calls" / std::to_string(n)); ++n) {
            fs::path c = state() / "calls" / std::to_string(n);
            FakeCall call;
            call.args = split_nul(read_or_empty(c / "args"));
            call.env = split_nul(read_or_empty(c / "env"));
            call.cwd = read_or_empty(c / "cwd");
            call.pid = std::atoi(read_or_empty(c / "pid").c_str());
            call.pgid = std::atoi(read_or_empty(c / "pgid").c_str());
            call.grandchild = std::atoi(read_or_empty(c / "grandchild").c_str());
            call.fds = read_or_empty(c / "fds");
            out.push_back(std::move(call));
        }
        return out;
    }

    // Every process group the stand-in's calls made is empty: pgrep finds
    // nobody, and signal 0 to the group finds no process.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        for (const auto& call : calls()) {
            for (pid_t group : {call.pgid}) {
                if (group <= 1) continue;
                auto run = run_child({.program = "/usr/bin/pgrep", .args = {"-g", std::to_string(group)}});
                if (!(run.exited && run.exit_code == 1) || ::kill(-group, 0) == 0)
                    left.push_back("group " + std::to_string(group) + ": " + run.out);
            }
            if (call.grandchild > 0 && ::kill(call.grandchild, 0) == 0)
                left.push_back("grandchild " + std::to_string(call.grandchild));
        }
        return left;
    }

    static std::string read_or_empty(const fs::path& path) {
        std::error_code ec;
        if (!fs::exists(path, ec)) return {};
        return read_file(path);
    }

private:
    static std::vector<std::string> split_nul(const std::string& text) {
        std::vector<std::string> out;
        std::size_t begin = 0;
        while (begin < text.size()) {
            auto end = text.find('\0', begin);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        return out;
    }

    TempDir dir_{"zembrook-godot"};
    fs::path root_;
    fs::path exe_;
    UniqueFd project_fd_;
};

}  // namespace zembrook::test
