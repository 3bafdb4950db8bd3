#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "path_policy/io_hooks.hpp"
#include "path_policy/project_folder.hpp"
#include "path_policy/project_identity.hpp"
#include "path_policy/rooted_test_support.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;
using test::outcome;
using test::RootedTest;

using ProjectFolder = RootedTest;

TEST_F(ProjectFolder, MakesOrAcceptsTheFolderAndAnswersItsCanonicalPath) {
    const std::string canonical = fs::canonical(project()).string();
    EXPECT_EQ(create_project_folder(project() + "/new-game").value(), canonical + "/new-game");
    EXPECT_TRUE(fs::is_directory(at("new-game")));
    EXPECT_EQ(create_project_folder(project() + "/new-game/").value(), canonical + "/new-game");
    write("file", "x");
    EXPECT_EQ(outcome(create_project_folder(at("file"))), "selected_folder_is_not_directory");
    EXPECT_EQ(read("file"), "x");
    EXPECT_EQ(outcome(create_project_folder(at("missing/game"))),
              "project_parent_unavailable:No such file or directory (os error 2)");
    EXPECT_EQ(outcome(create_project_folder("game")), "project_parent_unavailable");
}

TEST_F(ProjectFolder, AnOtherFailureIsNotRetried) {
    test::chown_path(project(), test::kOtherUser);
    ::chmod(project().c_str(), 0555);
    ::chmod(dir_.str().c_str(), 0755);
    std::string answer = test::as_other_user([&] { return outcome(create_project_folder(at("game"))); });
    EXPECT_EQ(answer.rfind("project_rooted_create_dir_failed:Permission denied (os error 13) after ", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 3), " ms");
}

// mkdir that keeps saying "not found" on a clock that only sleeps move.
struct VanishingParent {
    static inline std::chrono::steady_clock::time_point clock{};
    static inline int mkdirs = 0;
    static IoHooks hooks() {
        IoHooks h = real_io_hooks();
        h.mkdir = [](const char*, mode_t) {
            ++mkdirs;
            errno = ENOENT;
            return -1;
        };
        h.now = [] { return clock; };
        h.sleep_for = [](std::chrono::nanoseconds d) { clock += d; };
        return h;
    }
};

TEST_F(ProjectFolder, NotFoundWhileTheParentExistsIsRetriedUntilTheDeadline) {
    static const IoHooks hooks = VanishingParent::hooks();
    ScopedIoHooks scoped(hooks);
    EXPECT_EQ(outcome(create_project_folder(at("game"))),
              "project_rooted_create_dir_failed:No such file or directory (os error 2) after 12000 ms");
    EXPECT_EQ(VanishingParent::mkdirs, 1 + 4 + 47);  // 20+40+80+160 ms, then 250 ms waits up to 12 s
}

using ProjectIdentity = RootedTest;

TEST_F(ProjectIdentity, ReadsOnlyRecordsThatMatchTheSchemaExactly) {
    const std::string good =
        R"({"schemaVersion":"zembrook.localProjectIdentity.v1","projectId":"zbp_a-b-c","surface":"local_native_linux_x86_64"})";
    const struct {
        std::string record;
        std::optional<std::string> checked, unchecked;
    } cases[] = {
        {good, "zbp_a-b-c", "zbp_a-b-c"},
        {R"({"surface":"local_native_linux_x86_64","projectId":"zbp_a-b-c","schemaVersion":"zembrook.localProjectIdentity.v1"})",
         "zbp_a-b-c", "zbp_a-b-c"},
        {R"({"schemaVersion":"zembrook.localProjectIdentity.v1","projectId":"zbp_a-b-c","surface":"local_native_linux_x86_64","comment":"x"})",
         std::nullopt, "zbp_a-b-c"},
        {R"({"schemaVersion":"zembrook.localProjectIdentity.v2","projectId":"zbp_a-b-c","surface":"local_native_linux_x86_64"})",
         std::nullopt, "zbp_a-b-c"},
        {R"({"schemaVersion":"zembrook.localProjectIdentity.v1","projectId":"zbp_a b","surface":"local_native_linux_x86_64"})",
         std::nullopt, "zbp_a b"},
        {R"({"projectId":"   "})", std::nullopt, std::nullopt},
        {R"({"projectId":" zbp_x "})", std::nullopt, " zbp_x "},
        {R"({"projectId":"zbp_1","projectId":"zbp_2"})", std::nullopt, std::nullopt},
        {R"(["zbp_abcd"])", std::nullopt, std::nullopt},
        {"not json", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        write(".zembrook/project-identity.json", c.record);
        EXPECT_EQ(read_project_identity(root()), c.checked) << c.record;
        EXPECT_EQ(read_project_id_unchecked(root()), c.unchecked) << c.record;
    }
}

TEST_F(ProjectIdentity, AnUntrustedRecordIsBoundedAndMustBeAFile) {
    // A pipe would hang an unbounded read; a huge file would fill memory.
    mkdirs(".zembrook");
    fifo(".zembrook/project-identity.json");
    EXPECT_EQ(read_project_id_unchecked(root()), std::nullopt);
    fs::remove(at(".zembrook/project-identity.json"));
    write(".zembrook/project-identity.json",
          R"({"projectId":"zbp_abcd","pad":")" + std::string(kProjectIdentityRecordLimit, ' ') + "\"}");
    EXPECT_EQ(read_project_id_unchecked(root()), std::nullopt);
    fs::remove(at(".zembrook/project-identity.json"));
    symlink(outside() + "/keep.txt", ".zembrook/project-identity.json");
    EXPECT_EQ(read_project_id_unchecked(root()), std::nullopt);
}

TEST(ProjectIdentityId, ValidatesTheShapeOfAnId) {
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"zbp_a-b-c", true},
        {"zbp_abcd", true},
        {"zbp_abc", false},  // 7 bytes
        {"zbp_" + std::string(76, 'a'), true},
        {"zbp_" + std::string(77, 'a'), false},
        {"zbp_----", false},
        {"zbp_a b", false},
        {"zbp_a_b", false},
        {"zbp_\xc3\xa9tude", false},
        {"zbq_abcd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_project_id(c.id), c.valid) << c.id;
}

TEST_F(ProjectIdentity, ProbesForARegularProjectGodotFile) {
    EXPECT_EQ(probe_project_godot_file(root()).value(), false);
    write("real.godot", "x");
    symlink("real.godot", "project.godot");
    EXPECT_EQ(probe_project_godot_file(root()).value(), false);
    fs::remove(at("project.godot"));
    mkdirs("project.godot");
    EXPECT_EQ(probe_project_godot_file(root()).value(), false);
    fs::remove(at("project.godot"));
    write("project.godot", "");
    EXPECT_EQ(probe_project_godot_file(root()).value(), true);
}

}  // namespace
}  // namespace zembrook
