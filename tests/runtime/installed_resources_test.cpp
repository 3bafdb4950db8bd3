#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "base/hashing.hpp"
#include "runtime/installed_resources.hpp"
#include "runtime/test_stage.hpp"
#include "support/child_process.hpp"

namespace zembrook {
namespace {
namespace fs = std::filesystem;

TEST(InstalledResources, StagedTreeMatchesItsLock) {
    const fs::path folder = fs::path(test::stage_dir()) / "lib/Zembrook/vava662";
    EXPECT_EQ(test::read_file(folder / "resource-lock.json"), builtin_resource_lock_text());
    EXPECT_EQ(test::read_file(folder / "provenance/coordinator-input-lock.json"), builtin_coordinator_input_lock_text());

    auto installed = load_installed_resources(folder);
    ASSERT_TRUE(installed) << installed.error();
    const ResourceLock& lock = installed->lock();
    std::set<std::string> pinned = {"resource-lock.json"};
    auto check = [&](const std::string& path, std::uint64_t bytes, const std::string& sha, const std::string& label) {
        auto file = verify_pinned_file(*installed, path, bytes, sha, label);
        EXPECT_TRUE(file) << file.error();
        pinned.insert(path);
    };
    check(lock.coordinator_input_lock.installed_path, lock.coordinator_input_lock.bytes, lock.coordinator_input_lock.sha256,
          "coordinator_lock");
    check(lock.coordinator_bundle.installed_path, lock.coordinator_bundle.bytes, lock.coordinator_bundle.sha256,
          "coordinator_bundle");
    for (const auto& component : lock.components) {
        if (component.kind == "tree") {
            auto tree = snapshot_locked_tree(*installed, component, component.id);
            ASSERT_TRUE(tree) << tree.error();
            EXPECT_TRUE(snapshot_matches_lock(*tree, component)) << component.id;
            for (const auto& entry : tree->entries) pinned.insert(component.installed_path + "/" + entry.relative_path);
            continue;
        }
        ASSERT_EQ(component.kind, "file") << component.id;
        check(component.installed_path, component.bytes, component.sha256.value_or(""), "component_" + component.id);
    }
    for (const auto& license : lock.licenses) check(license.installed_path, license.bytes, license.sha256, "license_" + license.id);

    // Nothing was staged that the lock does not pin.
    std::set<std::string> staged;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) staged.insert(fs::relative(entry.path(), folder).string());
    EXPECT_EQ(staged, pinned);

    auto node = verify_pinned_component(*installed, "node-executable", "node");
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ(node->path, folder / "runtime/node/bin/node");
}

TEST(InstalledResources, LoadingRefusesAFolderThatIsNotTheBuiltOne) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&, const std::string&)> tamper;
        std::string error;
    };
    const Case cases[] = {
        {"intact", [](const fs::path&, const std::string&) {}, ""},
        {"lock copy with a newline more",
         [](const fs::path& f, const std::string& lock) { test::write_file(f / "resource-lock.json", lock + "\n"); },
         "resource_lock_bytes_mismatch"},
        {"lock copy with a changed byte",
         [](const fs::path& f, const std::string& lock) {
             std::string changed = lock;
             changed[10] = 'X';
             test::write_file(f / "resource-lock.json", changed);
         },
         "resource_lock_bytes_mismatch"},
        {"lock copy with a second link",
         [](const fs::path& f, const std::string&) { fs::create_hard_link(f / "resource-lock.json", f / "again.json"); },
         "resource_lock_bytes_mismatch"},
        {"lock copy missing", [](const fs::path& f, const std::string&) { fs::remove(f / "resource-lock.json"); },
         "installed_resource_lock_missing"},
        {"lock copy through a link",
         [](const fs::path& f, const std::string&) {
             fs::rename(f / "resource-lock.json", f / "real.json");
             fs::create_symlink("real.json", f / "resource-lock.json");
         },
         "resource_lock_open_failed:Too many levels of symbolic links (os error 40)"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto stage = test::make_test_stage(dir / "vava662");
        c.tamper(stage.folder, stage.lock);
        auto installed = load_installed_resources_with_lock(stage.folder, stage.lock);
        EXPECT_EQ(installed ? std::string() : installed.error(), c.error) << c.name;
    }
}

TEST(InstalledResources, LoadingRefusesAFolderReachedThroughALinkOrMissing) {
    test::TempDir dir;
    auto stage = test::make_test_stage(dir / "vava662");
    fs::create_directory_symlink(stage.folder, dir / "linked");
    EXPECT_EQ(load_installed_resources_with_lock(dir / "linked", stage.lock).error(), "resource_root_untrusted");
    EXPECT_EQ(load_installed_resources_with_lock(dir / "missing", stage.lock).error(),
              "resource_root_unavailable:No such file or directory (os error 2)");
    EXPECT_TRUE(load_installed_resources_with_lock(dir / "vava662", "{").error().starts_with("resource_lock_invalid:"));
}

TEST(InstalledResources, ValidationRefusesAForeignLock) {
    test::TempDir dir;
    auto stage = test::make_test_stage(dir / "vava662");
    auto lock = read_resource_lock(stage.lock);
    ASSERT_TRUE(lock) << lock.error();
    ASSERT_TRUE(validate_resource_lock(*lock));
    struct Case { std::string name; std::function<void(ResourceLock&)> change; std::string error; };
    const Case cases[] = {
        {"schema", [](ResourceLock& l) { l.schema_version = "v2"; }, "resource_lock_identity_mismatch"},
        {"blocker", [](ResourceLock& l) { l.trust_status.blockers = {"b"}; }, "resource_lock_identity_mismatch"},
        {"macOS", [](ResourceLock& l) { l.minimum_mac_os = "13"; }, "resource_lock_identity_mismatch"},
        {"glibc", [](ResourceLock& l) { l.minimum_glibc.reset(); }, "resource_lock_identity_mismatch"},
        {"bundle path", [](ResourceLock& l) { l.coordinator_bundle.installed_path = "../c"; },
         "pinned_coordinator_bundle_path_invalid"},
        {"input lock digest", [](ResourceLock& l) { l.coordinator_input_lock.sha256 = std::string(64, 'A'); },
         "pinned_coordinator_lock_sha256_invalid"},
        {"input lock binding", [](ResourceLock& l) { l.coordinator_input_lock.bytes += 1; },
         "resource_lock_coordinator_binding_mismatch"},
        {"revision", [](ResourceLock& l) { l.coordinator_bundle.revision = "main"; },
         "resource_lock_coordinator_binding_mismatch"},
        {"licences", [](ResourceLock& l) { l.coordinator_bundle.license_ids.push_back("x"); },
         "resource_lock_coordinator_binding_mismatch"},
        {"upper-case revision", [](ResourceLock& l) {
             for (auto& c : l.coordinator_bundle.revision) c = static_cast<char>(std::toupper(c));
             l.coordinator_bundle.revision.replace(0, 7, "sha256:");
         }, "resource_lock_coordinator_binding_mismatch"},
        {"licence id twice", [](ResourceLock& l) { l.licenses.push_back(l.licenses[0]); },
         "resource_lock_license_id_duplicate"},
        {"component id twice", [](ResourceLock& l) { l.components.push_back(l.components[0]); },
         "resource_lock_component_id_duplicate"},
        {"component path twice", [](ResourceLock& l) { l.components[1].installed_path = l.components[0].installed_path; },
         "resource_lock_installed_path_duplicate"},
        {"licence at a component's path", [](ResourceLock& l) { l.licenses[0].installed_path = l.components[0].installed_path; },
         "resource_lock_installed_path_duplicate"},
        {"unknown licence id", [](ResourceLock& l) { l.components[0].license_ids = {"nobody"}; },
         "resource_lock_component_provenance_invalid:node-executable"},
        {"no version", [](ResourceLock& l) { l.components[0].version.clear(); },
         "resource_lock_component_provenance_invalid:node-executable"},
        {"kind", [](ResourceLock& l) { l.components[0].kind = "folder"; }, "resource_lock_component_kind_invalid"},
        {"file with a tree digest", [](ResourceLock& l) { l.components[0].tree_sha256 = std::string(64, 'a'); },
         "resource_lock_file_component_shape_invalid:node-executable"},
        {"tree with executables", [](ResourceLock& l) { l.components[1].executables.push_back({"x", 1, std::string(64, 'a'), "x86_64"}); },
         "resource_lock_tree_component_shape_invalid:a-tree"},
        {"tree without an executable", [](ResourceLock& l) { l.components[1].executable_sha256.reset(); },
         "resource_lock_tree_component_shape_invalid:a-tree"},
        {"tree executable path", [](ResourceLock& l) { l.components[1].executable_relative_path = "/bin/sh"; },
         "pinned_component_executable_path_invalid"},
        {"debug size zero", [](ResourceLock& l) { l.components[0].debug_bytes = 0; l.components[0].debug_sha256 = std::string(64, 'a'); },
         "resource_lock_component_debug_binding_invalid"},
        {"debug digest alone", [](ResourceLock& l) { l.components[0].debug_sha256 = std::string(64, 'a'); },
         "resource_lock_component_debug_binding_invalid"},
        {"licence of no bytes", [](ResourceLock& l) { l.licenses[0].bytes = 0; }, "resource_lock_license_provenance_invalid"},
        {"licence upstream digest", [](ResourceLock& l) { l.licenses[0].upstream_raw_sha256 = "abc"; },
         "pinned_license_upstream_sha256_invalid"},
    };
    for (const auto& c : cases) {
        ResourceLock changed = *lock;
        c.change(changed);
        auto valid = validate_resource_lock(changed);
        EXPECT_EQ(valid ? std::string() : valid.error(), c.error) << c.name;
    }
}

TEST(InstalledResources, ValidationChecksAnArchiveOriginForFormAndConsistency) {
    test::TempDir dir;
    auto stage = test::make_test_stage(dir / "vava662");
    auto lock = read_resource_lock(stage.lock);
    ASSERT_TRUE(lock) << lock.error();
    const std::string d64(64, 'b'), d128(128, 'c');
    const auto member = [&](std::string installation) {
        SourceArchiveLock a{"sha256", d64, "cache/a.zip", std::move(installation)};
        a.member = "bin/node";
        return a;
    };
    const auto tree = [&](std::string installation) {
        SourceArchiveLock a{"sha512", d128, "cache/g.zip", std::move(installation)};
        a.member_prefix = "godot";
        return a;
    };
    struct Case {
        const char* name;
        int component;  // 0: the file, 1: the tree
        std::function<SourceArchiveLock()> archive;
        std::string error;
    };
    const Case cases[] = {
        {"exact member", 0, [&] { return member("verified_local_exact_archive_member"); }, ""},
        {"algorithm", 0, [&] { auto a = member("archive_member"); a.algorithm = "md5"; return a; }, "resource_lock_archive_algorithm_invalid"},
        {"sha512 digest of 64", 0, [&] { auto a = member("archive_member"); a.algorithm = "sha512"; return a; }, "resource_lock_archive_digest_invalid"},
        {"no member", 0, [&] { auto a = member("archive_member"); a.member.reset(); return a; }, "resource_lock_archive_member_missing"},
        {"member with a size", 0, [&] { auto a = member("archive_member"); a.member_bytes = 3; return a; }, "resource_lock_archive_installation_invalid"},
        {"derived", 0, [&] { auto a = member("archive_member_derived"); a.member_bytes = 3; a.member_sha256 = d64; a.derivation = codec::Json(std::string("strip")); return a; }, ""},
        {"derived as the member itself", 0, [&] {
             auto a = member("archive_member_derived");
             a.member_bytes = lock->components[0].bytes;
             a.member_sha256 = *lock->components[0].sha256;
             a.derivation = codec::Json(std::string("strip"));
             return a;
         }, "resource_lock_archive_installation_invalid"},
        {"derived without derivation", 0, [&] { auto a = member("archive_member_derived"); a.member_bytes = 3; a.member_sha256 = d64; a.derivation = codec::Json(); return a; }, "resource_lock_archive_installation_invalid"},
        {"tree without prefix", 1, [&] { auto a = tree("verified_local_exact_archive_tree"); a.member_prefix.reset(); return a; }, "resource_lock_archive_prefix_missing"},
        {"exact tree", 1, [&] { return tree("verified_local_exact_archive_tree"); }, ""},
        {"extracted counts not on godot-app", 1, [&] {
             auto a = tree("verified_local_exact_archive_tree");
             a.extracted_files = 1; a.extracted_bytes = 1; a.extracted_max_depth = 1; a.extracted_tree_sha256 = d64;
             return a;
         }, "resource_lock_archive_installation_invalid"},
        {"nested without digest", 1, [&] { auto a = tree("verified_local_exact_nested_archive_tree"); a.member = "inner.tar"; a.nested_algorithm = "sha256"; a.nested_bytes = 9; return a; }, "resource_lock_archive_nested_digest_missing"},
        {"nested", 1, [&] { auto a = tree("verified_local_exact_nested_archive_tree"); a.member = "inner.tar"; a.nested_algorithm = "sha256"; a.nested_bytes = 9; a.nested_digest = d64; return a; }, ""},
        {"unknown installation", 1, [&] { return tree("unpacked"); }, "resource_lock_archive_installation_invalid"},
    };
    for (const auto& c : cases) {
        ResourceLock changed = *lock;
        changed.components[c.component].source_archive = c.archive();
        auto valid = validate_resource_lock(changed);
        EXPECT_EQ(valid ? std::string() : valid.error(), c.error) << c.name;
    }
}

TEST(InstalledResources, PinnedFilesAreCheckedBeneathTheFolder) {
    test::TempDir dir;
    auto stage = test::make_test_stage(dir / "vava662");
    const std::string content = "pinned content";
    const std::string sha = sha256_hex(content);
    test::write_file(stage.folder / "a/file", content);
    test::write_file(stage.folder / "a/empty", "");
    fs::create_hard_link(stage.folder / "a/file", stage.folder / "a/linked");
    fs::create_symlink("file", stage.folder / "a/symlink");
    auto installed = load_installed_resources_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(installed) << installed.error();

    struct Case { std::string path; std::uint64_t bytes; std::string sha; std::string error; };
    const Case cases[] = {
        {"a/empty", 0, sha256_hex(""), ""},
        {"../a/file", content.size(), sha, "pinned_t_path_invalid"},
        {"/a/file", content.size(), sha, "pinned_t_path_invalid"},
        {"a\\file", content.size(), sha, "pinned_t_path_invalid"},
        {"./a/file", content.size(), sha, "pinned_t_path_invalid"},
        {"a/file", content.size(), std::string(64, 'A'), "pinned_t_sha256_invalid"},
        {"a/file", content.size(), "abc", "pinned_t_sha256_invalid"},
        {"a//file", content.size(), sha, "pinned_t_read_failed:resource_path_invalid"},
        {"a/./file", content.size(), sha, "pinned_t_read_failed:resource_path_invalid"},
        {"a/missing", content.size(), sha, "pinned_t_read_failed:No such file or directory (os error 2)"},
        {"a/symlink", content.size(), sha, "pinned_t_read_failed:Too many levels of symbolic links (os error 40)"},
        {"a/linked", content.size(), sha, "pinned_t_hardlink_rejected"},
        {"a/empty", 1, sha256_hex(""), "pinned_t_size_mismatch"},
        {"a/empty", 0, sha, "pinned_t_sha256_mismatch"},
    };
    for (const auto& c : cases) {
        auto file = verify_pinned_file(*installed, c.path, c.bytes, c.sha, "t");
        EXPECT_EQ(file ? std::string() : file.error(), c.error) << c.path;
    }

    struct Lookup { std::string id, error; };
    const Lookup lookups[] = {
        {"node-executable", ""},
        {"nothing", "pinned_x_component_missing"},
        {"a-tree", "pinned_x_component_kind_invalid"},
    };
    for (const auto& l : lookups) {
        auto file = verify_pinned_component(*installed, l.id, "x");
        EXPECT_EQ(file ? std::string() : file.error(), l.error) << l.id;
    }
}

TEST(InstalledResources, AReplacedFolderIsNoticed) {
    test::TempDir dir;
    auto stage = test::make_test_stage(dir / "vava662");
    auto installed = load_installed_resources_with_lock(stage.folder, stage.lock);
    ASSERT_TRUE(installed) << installed.error();
    auto coordinator = verify_director_coordinator(*installed);
    ASSERT_TRUE(coordinator) << coordinator.error();
    EXPECT_TRUE(recheck_pinned_file(coordinator->file, "director_coordinator"));

    fs::rename(stage.folder, dir / "moved");
    test::make_test_stage(stage.folder);
    EXPECT_EQ(recheck_pinned_file(coordinator->file, "director_coordinator").error(), "resource_root_identity_changed");
}

}  // namespace
}  // namespace zembrook
