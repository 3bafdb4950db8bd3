// A stand-in for the Godot 4 executable, for tests on a machine without
// Godot. What it answers and how it behaves is in CONTRACT.md beside it.
// Plain POSIX C++ on purpose: it must be a native program (the runner
// refuses scripts and proves /proc/<pid>/exe), start fast and depend on
// nothing of ours.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kDefaultVersion = "4.7.2.stable.official.ed1daf0bf";

// The state folder, and whether calls may be recorded there. The default
// folder beside the executable is used only when it already exists: the
// staged copy lies in the program's pinned engine tree, where a folder made
// by a call would be an unpinned entry and fail the next start's proof.
struct StateFolder {
    std::string path;
    bool record = true;
};

StateFolder state_folder() {
    if (const char* env = std::getenv("ZEMBROOK_FAKE_GODOT_STATE"); env != nullptr && *env != '\0') return {env};
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = "fake-godot-state";
    if (n > 0) {
        std::string exe(self, static_cast<std::size_t>(n));
        path = exe.substr(0, exe.rfind('/')) + "/fake-godot-state";
    }
    struct stat st {};
    return {path, ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// "\n" and "\\" in behaviour values stand for a line feed and a backslash.
std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::map<std::string, std::string> read_behaviour(const std::string& folder, const std::string& mode) {
    std::map<std::string, std::string> general, specific;
    std::istringstream lines(read_file(folder + "/behaviour"));
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = unescape(line.substr(eq + 1));
        auto dot = key.find('.');
        if (dot == std::string::npos) general[key] = value;
        else if (key.substr(0, dot) == mode) specific[key.substr(dot + 1)] = value;
    }
    for (auto& [key, value] : specific) general[key] = value;
    return general;
}

std::string mode_of(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--" || a == "++") break;
        if (a == "--version") return "version";
        if (a == "--help") return "help";
        if (a == "--dump-extension-api" || a == "--dump-extension-api-with-docs") return "api_dump";
        if (a.rfind("--export-", 0) == 0) return "export";
    }
    for (const auto& a : args) {
        if (a == "--" || a == "++") break;
        if (a == "--import") return "import";
        if (a == "--script" || a == "-s") return "script";
    }
    return "run";
}

std::string after(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
    return {};
}

std::string joined_with_nul(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += item;
        out += '\0';
    }
    return out;
}

// One folder per call, numbered from 1 in the order calls begin.
std::string make_call_record(const std::string& folder) {
    std::string calls = folder + "/calls";
    ::mkdir(folder.c_str(), 0755);
    ::mkdir(calls.c_str(), 0755);
    for (int n = 1; n < 1000000; ++n) {
        std::string path = calls + "/" + std::to_string(n);
        if (::mkdir(path.c_str(), 0755) == 0) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

// "--help": the banner, the usage line and the flags, one per line; the
// `help_flags` key replaces the flags (space-separated), so a test can offer
// an engine that lacks one.
std::string help_text(std::map<std::string, std::string>& behaviour) {
    const std::string version = behaviour.count("version") && !behaviour["version"].empty() ? behaviour["version"]
                                                                                             : kDefaultVersion;
    std::string flags = "--headless --editor --path --import --quit --quit-after --script --log-file "
                        "--dump-extension-api-with-docs --version --help";
    if (behaviour.count("help_flags")) flags = behaviour["help_flags"];
    std::string text = "Godot Engine v" + version + " - https://godotengine.org\n"
                       "Usage: godot [options] [path to scene or 'project.godot' file]\n";
    std::istringstream words(flags);
    for (std::string flag; words >> flag;) text += "  " + flag + "\n";
    return text;
}

[[noreturn]] void hang() {
    while (true) ::pause();
}

// `crash_once=<signal>`: the first call that has the key ends by that
// signal and leaves `<state>/crashed-once`; later calls go on as usual, so a
// caller's one retry after a crash can be seen to succeed.
void crash_once(const std::string& folder, std::map<std::string, std::string>& behaviour) {
    auto it = behaviour.find("crash_once");
    if (it == behaviour.end() || it->second.empty()) return;
    std::string marker = folder + "/crashed-once";
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ::close(fd);
    int sig = std::atoi(it->second.c_str());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const StateFolder state = state_folder();
    const std::string& folder = state.path;
    const std::string mode = mode_of(args);
    auto behaviour = read_behaviour(folder, mode);
    auto has = [&](const char* key) { return behaviour.count(key) > 0 && !behaviour[key].empty(); };

    // Like the engine, it takes a moment to start: the runner proves the
    // running file through /proc/<pid>/exe, which a process that already
    // ended no longer has.
    {
        unsigned long ms = has("start_ms") ? std::strtoul(behaviour["start_ms"].c_str(), nullptr, 10) : 300;
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    std::string record = state.record ? make_call_record(folder) : std::string();
    if (!record.empty()) {
        char cwd[PATH_MAX];
        std::vector<std::string> env;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
        write_file(record + "/args", joined_with_nul(args));
        write_file(record + "/env", joined_with_nul(env));
        write_file(record + "/cwd", ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "");
        write_file(record + "/pid", std::to_string(::getpid()));
        write_file(record + "/pgid", std::to_string(::getpgrp()));
        write_file(record + "/mode", mode);
        std::string fds;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            int own = ::dirfd(dir);
            while (dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
                fds += entry->d_name;
                fds += '\n';
            }
            ::closedir(dir);
        }
        write_file(record + "/fds", fds);
    }

    if (has("ignore_term")) ::signal(SIGTERM, SIG_IGN);
    if (behaviour["grandchild"] == "hold") {
        pid_t pid = ::fork();
        if (pid == 0) {
            // Stays in the group and keeps the output pipes open.
            if (has("grandchild_ignore_term")) ::signal(SIGTERM, SIG_IGN);
            hang();
        }
        if (pid > 0 && !record.empty()) write_file(record + "/grandchild", std::to_string(pid));
    }

    // What each mode leaves in the working folder.
    if (mode == "version") {
        write_all(1, (has("version") ? behaviour["version"] : std::string(kDefaultVersion)) + "\n");
    } else if (mode == "help") {
        write_all(1, help_text(behaviour));
    } else if (mode == "api_dump") {
        std::string content = has("extension_api")
                                  ? behaviour["extension_api"]
                                  : std::string("{\"header\":{\"version_major\":4,\"version_minor\":7,\"version_patch\":2}}\n");
        write_file("extension_api.json", content);
    } else if (mode == "import") {
        ::mkdir(".godot", 0755);
        ::mkdir(".godot/imported", 0755);
        write_file(".godot/fake-import-done", "");
    } else if (mode == "export") {
        std::string target;
        for (std::size_t i = 0; i + 2 < args.size(); ++i)
            if (args[i].rfind("--export-", 0) == 0) target = args[i + 2];
        if (!target.empty()) write_file(target, "fake export\n");
    }
    if (std::string log = after(args, "--log-file"); !log.empty()) write_file(log, "fake godot log\n");
    if (has("write_file")) write_file(behaviour["write_file"], behaviour["write_file_content"]);

    if (has("stdout")) write_all(1, behaviour["stdout"]);
    if (has("stderr")) write_all(2, behaviour["stderr"]);
    for (auto [key, fd] : {std::pair{"flood_stdout", 1}, std::pair{"flood_stderr", 2}}) {
        if (!has(key)) continue;
        unsigned long long left = std::strtoull(behaviour[key].c_str(), nullptr, 10);
        std::string chunk(65536, 'x');
        while (left > 0) {
            std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
            ssize_t wrote = ::write(fd, chunk.data(), n);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return 141;  // the reader went away
            left -= static_cast<unsigned long long>(wrote);
        }
    }
    if (has("sleep_ms")) {
        unsigned long ms = std::strtoul(behaviour["sleep_ms"].c_str(), nullptr, 10);
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    if (has("hang")) hang();
    crash_once(folder, behaviour);
    if (has("signal")) {
        int sig = std::atoi(behaviour["signal"].c_str());
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    return has("exit") ? std::atoi(behaviour["exit"].c_str()) : 0;
}
