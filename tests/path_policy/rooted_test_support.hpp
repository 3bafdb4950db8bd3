#pragma once
// Shared pieces of the project file layer's tests: a project folder with an
// outside sibling, special files, and running a check as another user.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "path_policy/root_handle.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {

inline constexpr uid_t kOtherUser = 65534;

// A temporary folder holding "project" (bound as the root) and "outside",
// which no operation on the root may ever touch.
class RootedTest : public ::testing::Test {
protected:
    RootedTest();

    std::string project() const { return (dir_ / "project").string(); }
    std::string outside() const { return (dir_ / "outside").string(); }
    std::string at(const std::string& relative) const { return project() + "/" + relative; }
    ProjectRootHandle& root() { return root_; }

    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;  // without following a link
    mode_t mode(const std::string& relative) const;  // & 07777
    void mkdirs(const std::string& relative) const;
    void symlink(const std::string& target, const std::string& relative) const;
    void fifo(const std::string& relative) const;
    void socket(const std::string& relative) const;
    // Names in a folder of the project (sorted), "." for the root itself.
    std::vector<std::string> names(const std::string& relative = ".") const;
    // Every path below `outside` with its content, to prove nothing changed.
    std::string outside_snapshot() const;

    TempDir dir_{"zembrook-rooted"};
    ProjectRootHandle root_;
};

ProjectRootHandle bind_root(const std::string& path);

// Runs `body` in a forked child as user and group 65534 with no other groups
// and returns what it answered. The child inherits open descriptors (bound
// roots), so rights are checked against the other user.
std::string as_other_user(const std::function<std::string()>& body);

// The text of a Status or Result for comparing: "ok" or the error.
template <class R>
std::string outcome(const R& result) {
    return result ? std::string("ok") : result.error();
}

void chown_path(const std::string& path, uid_t uid);

}  // namespace zembrook::test
