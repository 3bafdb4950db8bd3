#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "path_policy/metadata.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

class Metadata : public RootedTest {
protected:
    void SetUp() override {
        write("file", "12345");
        write("empty", "");
        write("linked", "x");
        ASSERT_EQ(::link(at("linked").c_str(), at("linked2").c_str()), 0);
        symlink("file", "link");
        symlink("dir", "dirlink");
        mkdirs("dir");
        fifo("pipe");
    }
    template <class T>
    static std::string answer(const Result<std::optional<T>>& r) {
        if (!r) return r.error();
        return r->has_value() ? "some" : "none";
    }
};

TEST_F(Metadata, EachQuestionAcceptsWhatItsContractSays) {
    const struct {
        std::string path;
        std::string identity, length, optional_length, child;
    } cases[] = {
        {"file", "ok", "ok", "some", "project_rooted_child_not_directory"},
        {"linked", "ok", "ok", "project_rooted_optional_length_identity_invalid", "project_rooted_child_not_directory"},
        {"link", "project_rooted_identity_not_regular", "project_rooted_length_not_regular",
         "project_rooted_optional_length_identity_invalid", "project_rooted_child_not_directory"},
        {"dirlink", "project_rooted_identity_not_regular", "project_rooted_length_not_regular",
         "project_rooted_optional_length_identity_invalid", "project_rooted_child_not_directory"},
        {"pipe", "project_rooted_identity_not_regular", "project_rooted_length_not_regular",
         "project_rooted_optional_length_identity_invalid", "project_rooted_child_not_directory"},
        {"dir", "project_rooted_identity_not_regular", "project_rooted_length_not_regular",
         "project_rooted_optional_length_identity_invalid", "some"},
        {"missing", "project_rooted_identity_failed:No such file or directory (os error 2)",
         "project_rooted_length_failed:No such file or directory (os error 2)", "none", "none"},
        {"nodir/x", "project_rooted_directory_open_failed:No such file or directory (os error 2)",
         "project_rooted_directory_open_failed:No such file or directory (os error 2)",
         "project_rooted_directory_open_failed:No such file or directory (os error 2)",
         "project_rooted_directory_open_failed:No such file or directory (os error 2)"},
        {"", "project_path_empty", "project_path_empty", "project_path_empty", "project_path_empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(read_rooted_file_identity(root(), c.path)), c.identity) << c.path;
        EXPECT_EQ(outcome(read_rooted_file_length(root(), c.path)), c.length) << c.path;
        EXPECT_EQ(answer(read_rooted_file_length_optional(root(), c.path)), c.optional_length) << c.path;
        EXPECT_EQ(answer(stat_rooted_child(root(), c.path)), c.child) << c.path;
    }
}

TEST_F(Metadata, IdentitiesTellHardLinksFromCopies) {
    write("copy", "x");
    auto a = read_rooted_file_identity(root(), "linked").value();
    auto b = read_rooted_file_identity(root(), "linked2").value();
    auto c = read_rooted_file_identity(root(), "copy").value();
    EXPECT_EQ(a.identity, b.identity);
    EXPECT_NE(a.identity, c.identity);
    EXPECT_EQ(a.path, project() + "/linked");
    EXPECT_EQ(read_rooted_file_length(root(), "file").value(), 5u);
    EXPECT_EQ(read_rooted_file_length(root(), "empty").value(), 0u);
    EXPECT_EQ(read_rooted_file_length_optional(root(), "empty").value().value(), 0u);
    test::chown_path(at("empty"), test::kOtherUser);
    EXPECT_EQ(outcome(read_rooted_file_length_optional(root(), "empty")),
              "project_rooted_optional_length_identity_invalid");
}

TEST_F(Metadata, ChildFoldersAreBoundAsRoots) {
    auto child = stat_rooted_child(root(), "dir");
    ASSERT_TRUE(child && child->has_value());
    struct stat st {};
    ::stat(at("dir").c_str(), &st);
    EXPECT_EQ((*child)->inode, st.st_ino);
    EXPECT_EQ((*child)->path, project() + "/dir");
}

}  // namespace
}  // namespace zembrook
