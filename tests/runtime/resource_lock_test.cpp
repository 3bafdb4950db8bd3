#include <gtest/gtest.h>

#include <string>

#include "runtime/resource_lock.hpp"

namespace zembrook {
namespace {

// A lock with every required member and one component, in which tests swap
// single members.
std::string lock_with(std::string_view component_extra = "", std::string_view top_extra = "",
                      std::string_view bytes = "1", std::string_view blockers = R"("blockers": [])") {
    return std::string(R"({
  "schemaVersion": "zembrook.vava662.installedResources.v1",
  "platform": "linux",
  "architecture": "x86_64",
  "treeHashAlgorithm": "ZEMBROOK_VAVA662_RESOURCE_TREE_V1",
  "trustStatus": {"staticDependencyNoticeStatus": "complete", )") + std::string(blockers) + R"(},
  "coordinatorInputLock": {"installedPath": "p", "sourcePath": "s", "bytes": 1, "sha256": "x"},
  "coordinatorBundle": {"installedPath": "c", "bytes": 1, "sha256": "x", "version": "v", "sourceUrl": "u",
                        "revision": "r", "spdx": "s", "licenseIds": []},
  "components": [{"id": "node-executable", "kind": "file", "debugSourcePath": "d", "installedPath": "i",
                  "bytes": )" + std::string(bytes) + R"(, "version": "1", "spdx": "MIT", "sourceUrl": "u",
                  "revision": "r", "licenseIds": ["l"])" + std::string(component_extra) + R"(}],
  "licenses": [])" + std::string(top_extra) + R"(
})";
}

TEST(ResourceLockReader, ReadsStrictly) {
    struct Case { std::string name, text; std::string_view error; };  // error: a part of the message
    const Case cases[] = {
        {"complete", lock_with(), ""},
        {"trailing white space", lock_with() + " \n\t", ""},
        {"null optional", lock_with("", R"(, "minimumMacOS": null, "minimumGlibc": "2.35")"), ""},
        {"bytes 0", lock_with("", "", "0"), ""},
        {"bytes u64 max", lock_with("", "", "18446744073709551615"), ""},
        {"null sha256, files and archive", lock_with(R"(, "sha256": null, "files": null, "sourceArchive": null)"), ""},
        {"trailing text", lock_with() + " x", "trailing characters"},
        {"capital member", lock_with("", R"(, "Platform": "linux")"), "unknown field `Platform`"},
        {"repeated member", lock_with("", R"(, "platform": "linux")"), "duplicate field `platform`"},
        {"negative bytes", lock_with("", "", "-1"), "u64"},
        {"fraction bytes", lock_with("", "", "1.0"), "u64"},
        {"exponent bytes", lock_with("", "", "1e3"), "u64"},
        {"too large bytes", lock_with("", "", "18446744073709551616"), "u64"},
        {"string bytes", lock_with("", "", R"("12")"), "u64"},
        {"null blockers", lock_with("", "", "1", R"("blockers": null)"), "sequence"},
        {"missing blockers", lock_with("", "", "1", R"("blockerz": [])"), "unknown field `blockerz`"},
        {"null executable", lock_with(R"(, "executable": null)"), "boolean"},
        {"text executable", lock_with(R"(, "executable": "true")"), "boolean"},
        {"null executables", lock_with(R"(, "executables": null)"), "sequence"},
        {"a boolean", "true", "struct ResourceLock"},
        {"a number", "12", "struct ResourceLock"},
    };
    for (const auto& c : cases) {
        auto lock = read_resource_lock(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(lock.has_value()) << c.name << ": " << lock.error();
        } else {
            ASSERT_FALSE(lock.has_value()) << c.name;
            EXPECT_NE(lock.error().find(c.error), std::string::npos) << c.name << ": " << lock.error();
            EXPECT_NE(lock.error().find(" at line "), std::string::npos) << c.name << ": " << lock.error();
        }
    }
}

TEST(ResourceLockReader, DefaultsAndArrayForm) {
    auto lock = read_resource_lock(lock_with());
    ASSERT_TRUE(lock) << lock.error();
    const auto& node = lock->components.at(0);
    EXPECT_FALSE(node.executable);
    EXPECT_TRUE(node.executables.empty());
    EXPECT_FALSE(node.sha256);
    EXPECT_FALSE(lock->minimum_mac_os);

    // The nine required members as an array; the two optional ones left off.
    const std::string nine = R"(["zembrook.vava662.installedResources.v1", "linux", "x86_64", "T",
        {"staticDependencyNoticeStatus": "complete", "blockers": []},
        ["p", "s", 1, "x"], ["c", 1, "x", "v", "u", "r", "s", []], [], []])";
    auto array = read_resource_lock(nine);
    ASSERT_TRUE(array) << (array ? "" : array.error());
    EXPECT_EQ(array->coordinator_input_lock.installed_path, "p");
    EXPECT_EQ(array->tree_hash_algorithm, "T");

    std::string eight = nine.substr(0, nine.rfind(", []]")) + "]";
    EXPECT_FALSE(read_resource_lock(eight));
    std::string twelve = nine.substr(0, nine.size() - 1) + R"(, null, "2.35", 3])";
    EXPECT_FALSE(read_resource_lock(twelve));
}

TEST(ResourceLockReader, BuiltInTextsRead) {
    auto lock = read_resource_lock(builtin_resource_lock_text());
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_EQ(lock->schema_version, kResourceLockSchema);
    EXPECT_EQ(lock->coordinator_bundle.source_url, kCoordinatorSourceUrl);
    auto input = read_coordinator_input_lock(builtin_coordinator_input_lock_text());
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(input->schema_version, kCoordinatorInputLockSchema);
    EXPECT_EQ(input->bundle.installed_path, lock->coordinator_bundle.installed_path);
    EXPECT_EQ(input->bundle.sha256, lock->coordinator_bundle.sha256);
}

}  // namespace
}  // namespace zembrook
