#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "runtime/launch_cache.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::test {
namespace {

namespace fs = std::filesystem;

const std::string kDigest(64, 'a');
const FileIdentity kIdentity{1, 2, 3, 1, 4, 5, 6, 7, 0100644};

TEST(LaunchCache, SavedEntriesComeBackOnlyForTheSameIdentityAndInstallation) {
    TempDir dir;
    auto folder = dir / "data/nested";  // made by the save
    auto cache = load_launch_cache(folder, "unix-exe:1");
    cache->insert("b/file", kIdentity, kDigest);
    cache->insert("a/file", kIdentity, kDigest);
    cache->insert("", kIdentity, kDigest);                             // no key: nothing
    cache->insert("upper", kIdentity, std::string(64, 'A'));           // not lower-case: nothing
    ASSERT_TRUE(cache->save());
    EXPECT_EQ(fs::status(folder / "runtime-launch-cache-v1.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Written compactly, keys in byte order.
    std::string text = read_file(folder / "runtime-launch-cache-v1.json");
    EXPECT_TRUE(text.starts_with(R"({"schemaVersion":"zembrook.runtimeLaunchCache.v1","installIdentity":"unix-exe:1","files":{"a/file":{"identity":{"platform":"unix","device":1,)"))
        << text;

    auto again = load_launch_cache(folder, "unix-exe:1");
    EXPECT_EQ(again->size(), 2u);
    EXPECT_EQ(again->lookup("a/file", kIdentity), kDigest);
    FileIdentity touched = kIdentity;
    touched.modified_nanoseconds += 1;
    EXPECT_EQ(again->lookup("a/file", touched), std::nullopt);
    EXPECT_EQ(again->lookup("upper", kIdentity), std::nullopt);
    EXPECT_EQ(load_launch_cache(folder, "unix-exe:2")->size(), 0u);  // another executable's cache
}

TEST(LaunchCache, ACacheRewrittenAfterItWasReadIsReadAgain) {
    TempDir dir;
    auto first = load_launch_cache(dir.path(), "me");
    first->insert("one", kIdentity, kDigest);
    ASSERT_TRUE(first->save());
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 1u);
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 1u);  // the same file, unchanged
    auto second = load_launch_cache(dir.path(), "me");
    second->insert("two", kIdentity, kDigest);
    ASSERT_TRUE(second->save());
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 2u);
    EXPECT_EQ(load_launch_cache(dir.path(), "other")->size(), 0u);  // another executable's
    fs::remove(dir / std::string(kLaunchCacheFileName));
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 0u);
    // Replaced by hand with a link to a good cache: refused, whatever was read before.
    auto third = load_launch_cache(dir.path(), "me");
    third->insert("one", kIdentity, kDigest);
    ASSERT_TRUE(third->save());
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 1u);
    fs::rename(dir / std::string(kLaunchCacheFileName), dir / "kept.json");
    fs::create_symlink(dir / "kept.json", dir / std::string(kLaunchCacheFileName));
    EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), 0u);
}

TEST(LaunchCache, AFileTheProgramDidNotWriteLoadsEmpty) {
    const std::string good = R"({"schemaVersion":"zembrook.runtimeLaunchCache.v1","installIdentity":"me","files":{"f":{"identity":{"platform":"unix","device":1,"inode":2,"bytes":3,"mode":33188,"nlink":1,"mtime":4,"mtime_nsec":5,"ctime":6,"ctime_nsec":7},"sha256":")" +
                             kDigest + R"("}}})";
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> plant;
        std::size_t entries;
    };
    const Case cases[] = {
        {"the program's own", [&](const fs::path& f) { write_file(f, good); }, 1},
        {"null", [](const fs::path& f) { write_file(f, "null"); }, 0},
        {"half written", [&](const fs::path& f) { write_file(f, good.substr(0, good.size() / 2)); }, 0},
        {"another schema", [&](const fs::path& f) { std::string t = good; t.replace(t.find("v1"), 2, "v2"); write_file(f, t); }, 0},
        {"huge", [](const fs::path& f) { write_file(f, std::string(kLaunchCacheMaxBytes + 1, ' ')); }, 0},
        {"a link to a good cache", [&](const fs::path& f) { write_file(f.parent_path() / "elsewhere", good); fs::create_symlink(f.parent_path() / "elsewhere", f); }, 0},
        {"a hard link to a good cache", [&](const fs::path& f) { write_file(f.parent_path() / "elsewhere", good); fs::create_hard_link(f.parent_path() / "elsewhere", f); }, 0},
        {"a named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, 0},
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }, 0},
        {"an identity with a key its kind lacks",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"("device")"), 0, R"("owner":1,)"); write_file(f, t); }, 0},
        {"an entry with a third key",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"("sha256")"), 0, R"("note":"x",)"); write_file(f, t); }, 0},
        {"a file with a key of its own",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"("files")"), 0, R"("extra":[],)"); write_file(f, t); }, 0},
        {"an entry naming its digest twice",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"("sha256")"), 0, R"("sha256":"",)"); write_file(f, t); }, 0},
        {"an entry without its digest",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"(,"sha256")"), 76, ""); write_file(f, t); }, 0},
        {"the same path twice",
         [&](const fs::path& f) { std::string t = good; t.replace(t.find(R"("f":)"), 0, t.substr(t.find(R"("f":)"), t.size() - 2 - t.find(R"("f":)")) + ","); write_file(f, t); }, 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.plant(dir / std::string(kLaunchCacheFileName));
        EXPECT_EQ(load_launch_cache(dir.path(), "me")->size(), c.entries) << c.what;
    }
}

TEST(LaunchCache, TheInstallIdentityFollowsTheExecutablesState) {
    TempDir dir;
    write_file(dir / "exe", "program");
    ::chmod((dir / "exe").c_str(), 0755);
    fs::create_symlink(dir / "exe", dir / "link");
    auto first = executable_identity_of(dir / "exe");
    ASSERT_TRUE(first) << first.error();
    struct stat st {};
    ASSERT_EQ(::stat((dir / "exe").c_str(), &st), 0);
    EXPECT_EQ(*first, "unix-exe:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":7:33261:1:" +
                          std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec) + ":" +
                          std::to_string(st.st_ctim.tv_sec) + ":" + std::to_string(st.st_ctim.tv_nsec));
    EXPECT_EQ(executable_identity_of(dir / "link").value(), *first);  // started through a link
    fs::last_write_time(dir / "exe", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_NE(executable_identity_of(dir / "exe").value(), *first);  // touched
    EXPECT_TRUE(read_app_executable_identity().value().starts_with("unix-exe:"));
}

}  // namespace
}  // namespace zembrook::test
