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

#include <openssl/evp.h>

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

// ---- the program's own scripts (engine probe, settings applier, model
// reader): answered from the files the program wrote and the behaviour ----

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(sep, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

bool listed(const std::string& list, const std::string& name) {
    for (const auto& item : split(list, ','))
        if (item == name) return true;
    return false;
}

// The probe script: every script loads and no class exists, unless the
// behaviour says otherwise (CONTRACT.md, "The program's scripts").
void answer_probe(std::map<std::string, std::string>& b) {
    std::string out;
    int answered = 0;
    int stop_after = b.count("probe_stop_after") ? std::atoi(b["probe_stop_after"].c_str()) : -1;
    for (const auto& line : split(read_file("zembrook_probe_list.txt"), '\n')) {
        auto fields = split(line, '|');
        if (fields.size() < 3) continue;
        if (answered == stop_after) break;
        ++answered;
        const std::string& name = fields[1];
        if (fields[0] == "script") {
            bool fails = listed(b["probe_fails"], name);
            out += "ZEMBROOK_PROBE_BEGIN " + name + "\n";
            if (fails && !b["probe_error"].empty())
                out += "SCRIPT ERROR: " + b["probe_error"] + "\n          at: GDScript::reload (" + fields[2] + ":1)\n";
            out += "ZEMBROOK_PROBE_END " + name + (fails ? " fails\n" : " loads\n");
        } else {
            bool known = b["probe_classes"] == "all" || listed(b["probe_classes"], name);
            out += "ZEMBROOK_PROBE_CLASS " + name + (known ? " loads\n" : " fails\n");
        }
    }
    if (b.count("probe_no_done") == 0 && answered != stop_after) out += "ZEMBROOK_PROBE_DONE\n";
    write_all(2, out);
}

// A JSON string field of a small flat request, read without a parser: the
// stand-in only needs the two the program writes.
std::string json_text_field(const std::string& json, const std::string& key) {
    auto at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return {};
    at = json.find('"', json.find(':', at) + 1);
    if (at == std::string::npos) return {};
    std::string out;
    for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) ++i;
        out += json[i];
    }
    return out;
}

// ---- the main scene probe (probe.gd): a readback per its arguments ----

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
        else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string sha256_hex_of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// Members in the order the real probe writes them, each as raw JSON; the
// behaviour's `scene_probe_set` ("name=raw JSON" entries joined by ";;")
// replaces or adds members and `scene_probe_drop` (names, comma-separated)
// removes them, so tests can make each fault the program's checks catch.
void answer_scene_probe(const std::vector<std::string>& user, std::map<std::string, std::string>& b) {
    std::map<std::string, std::string> argument;
    for (const auto& item : user) {
        auto equals = item.find('=');
        if (equals != std::string::npos) argument[item.substr(0, equals)] = item.substr(equals + 1);
    }
    if (b.count("scene_probe_none") || argument["readback"].empty()) return;
    const std::string scene = argument["scene"];
    const std::string scene_file = scene.rfind("res://", 0) == 0 ? scene.substr(6) : scene;
    std::vector<std::pair<std::string, std::string>> members = {
        {"schemaVersion", json_quoted("zembrook.nativeSceneProbe.v2")},
        {"nonce", json_quoted(argument["nonce"])},
        {"scenePath", json_quoted(scene)},
        {"sceneSha256", json_quoted(sha256_hex_of(read_file(scene_file)))},
        {"loaded", "true"},
        {"instantiated", "true"},
        {"renderingMethod", json_quoted(b.count("scene_probe_rendering_method") ? b["scene_probe_rendering_method"]
                                                                                : "forward_plus")},
        {"renderingDriver", json_quoted("vulkan")},
        {"duplicateCapabilityMounts", "[]"},
        {"dependencyResolution", "{\"scanned\":3,\"complete\":true,\"unresolved\":0,\"unresolvedReferences\":[],"
                                 "\"uncompiledScripts\":0,\"uncompiledScriptPaths\":[]}"},
    };
    if (argument["reportEnvironment"] == "true") {
        std::string env = "{";
        for (const char* name : {"PATH", "HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"}) {
            const char* value = std::getenv(name);
            env += json_quoted(name) + ":" + json_quoted(value ? value : "") + ",";
        }
        for (auto [flag, name] : {std::pair{"PWDPresent", "PWD"}, std::pair{"SHLVLPresent", "SHLVL"},
                                  std::pair{"underscorePresent", "_"}, std::pair{"cargoManifestDirPresent", "CARGO_MANIFEST_DIR"},
                                  std::pair{"inheritedSecretPresent", "ZEMBROOK_PHASE4_PREFLIGHT_INHERITED_SECRET"},
                                  std::pair{"holdControlPresent", "ZEMBROOK_PHASE4_PREFLIGHT_HOLD_MILLISECONDS"}})
            env += json_quoted(flag) + ":" + (std::getenv(name) ? "true," : "false,");
        env.back() = '}';
        members.emplace_back("environment", env);
    }
    const std::string set = b["scene_probe_set"];
    for (std::size_t start = 0; !set.empty() && start <= set.size();) {
        auto end = set.find(";;", start);
        std::string entry = set.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto equals = entry.find('=');
        if (equals != std::string::npos) {
            std::string name = entry.substr(0, equals), raw = entry.substr(equals + 1);
            bool replaced = false;
            for (auto& member : members)
                if (member.first == name) member.second = raw, replaced = true;
            if (!replaced) members.emplace_back(name, raw);
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    std::string text = "{";
    for (const auto& [name, raw] : members)
        if (!listed(b["scene_probe_drop"], name)) text += json_quoted(name) + ":" + raw + ",";
    if (text.size() > 1) text.pop_back();
    write_file(argument["readback"], text + "}");
}

void answer_program_script(const std::vector<std::string>& args, std::map<std::string, std::string>& b) {
    std::string script = after(args, "--script");
    std::vector<std::string> user;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--") user.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    if (script == "res://zembrook_probe.gd") {
        answer_probe(b);
    } else if (script.size() > 9 && script.compare(script.size() - 9, 9, "/probe.gd") == 0) {
        answer_scene_probe(user, b);
    } else if (script.find("zembrook-apply-project-settings-") != std::string::npos && !user.empty()) {
        std::string request = read_file(user[0]);
        std::string answer = b.count("applier_answer") ? b["applier_answer"] : std::string("{\"ok\":true,\"changed\":[]}");
        if (!answer.empty()) {
            std::string nonce = b.count("applier_nonce") ? b["applier_nonce"] : json_text_field(request, "nonce");
            if (answer.front() == '{') answer.insert(1, "\"nonce\":\"" + nonce + "\",");
            write_file(json_text_field(request, "answer"), answer);
        }
    } else if (script.size() >= 13 && script.compare(script.size() - 13, 13, "read_model.gd") == 0 && user.size() >= 2) {
        if (b.count("model_answer_size")) {
            std::size_t size = std::strtoull(b["model_answer_size"].c_str(), nullptr, 10);
            write_file(user[1], "\"" + std::string(size > 2 ? size - 2 : 0, 'x') + "\"");
        } else if (b.count("model_answer") == 0 || !b["model_answer"].empty()) {
            write_file(user[1], b.count("model_answer") ? b["model_answer"]
                                                         : "{\"loaded\":true,\"model\":\"" + user[0] + "\"}");
        }
    }
}

std::string read_extension_api(std::map<std::string, std::string>& b) {
    if (b.count("extension_api_file")) return read_file(b["extension_api_file"]);
    return b.count("extension_api") ? b["extension_api"]
                                    : std::string("{\"header\":{\"version_major\":4,\"version_minor\":7,\"version_patch\":2}}\n");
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
    } else if (mode == "help" && has("help")) {
        write_all(1, behaviour["help"]);
    } else if (mode == "help") {
        write_all(1, help_text(behaviour));
    } else if (mode == "api_dump") {
        write_file("extension_api.json", read_extension_api(behaviour));
    } else if (mode == "import") {
        ::mkdir(".godot", 0755);
        ::mkdir(".godot/imported", 0755);
        write_file(".godot/fake-import-done", "");
    } else if (mode == "script") {
        answer_program_script(args, behaviour);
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
