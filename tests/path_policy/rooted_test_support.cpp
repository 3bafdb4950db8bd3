#include "path_policy/rooted_test_support.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembrook::test {
namespace fs = std::filesystem;

namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

ProjectRootHandle bind_root(const std::string& path) {
    auto handle = open_project_root(path);
    if (!handle) throw std::runtime_error("bind " + path + ": " + handle.error());
    return std::move(*handle);
}

RootedTest::RootedTest() {
    fs::create_directories(project());
    fs::create_directories(outside());
    write_file(fs::path(outside()) / "keep.txt", "outside");
    root_ = bind_root(project());
}

void RootedTest::write(const std::string& relative, const std::string& content) const {
    write_file(at(relative), content);
}
std::string RootedTest::read(const std::string& relative) const { return read_file(at(relative)); }

bool RootedTest::exists(const std::string& relative) const {
    struct stat st {};
    return ::lstat(at(relative).c_str(), &st) == 0;
}

mode_t RootedTest::mode(const std::string& relative) const {
    struct stat st {};
    check(::lstat(at(relative).c_str(), &st) == 0, "lstat " + relative);
    return st.st_mode & 07777;
}

void RootedTest::mkdirs(const std::string& relative) const { fs::create_directories(at(relative)); }

void RootedTest::symlink(const std::string& target, const std::string& relative) const {
    check(::symlink(target.c_str(), at(relative).c_str()) == 0, "symlink " + relative);
}

void RootedTest::fifo(const std::string& relative) const {
    check(::mkfifo(at(relative).c_str(), 0600) == 0, "mkfifo " + relative);
}

void RootedTest::socket(const std::string& relative) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    check(fd >= 0, "socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = at(relative);
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int err = errno;
    ::close(fd);
    errno = err;
    check(rc == 0, "bind " + relative);
}

std::vector<std::string> RootedTest::names(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(relative == "." ? project() : at(relative))) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string RootedTest::outside_snapshot() const {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(outside())) {
        std::string line = fs::relative(entry.path(), outside()).string();
        if (entry.is_regular_file()) line += "=" + read_file(entry.path());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

void chown_path(const std::string& path, uid_t uid) {
    check(::lchown(path.c_str(), uid, uid) == 0, "lchown " + path);
}

std::string as_other_user(const std::function<std::string()>& body) {
    int pipe_fds[2];
    check(::pipe2(pipe_fds, O_CLOEXEC) == 0, "pipe");
    pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string answer;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
            answer = std::string("cannot become the other user: ") + std::strerror(errno);
        } else {
            answer = body();
        }
        std::size_t written = 0;
        while (written < answer.size()) {
            ssize_t n = ::write(pipe_fds[1], answer.data() + written, answer.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

}  // namespace zembrook::test
