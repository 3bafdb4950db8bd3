#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>

#include "path_policy/file_hash.hpp"
#include "path_policy/rooted_test_support.hpp"
#include "base/hashing.hpp"

namespace zembrook {
namespace {

using test::outcome;
using test::RootedTest;

// The same digest from OpenSSL's one-shot call, not through the layer.
std::string one_shot_sha256(const std::string& bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return hex_lower(digest);
}

using FileHash = RootedTest;

TEST_F(FileHash, DigestsMatchAOneShotHashAcrossChunkBoundaries) {
    for (std::size_t size : {std::size_t{0}, std::size_t{131072}, std::size_t{131073}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        write("f", bytes);
        EXPECT_EQ(hash_rooted_file(root(), "f").value(), one_shot_sha256(bytes)) << size;
    }
    EXPECT_EQ(hash_rooted_file(root(), "f").value().size(), 64u);
    write("empty", "");
    EXPECT_EQ(hash_rooted_file(root(), "empty").value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(FileHash, HashesRegularFilesOnlyAndTreatsImproperOnesAsAbsentWithSignature) {
    write("file", "x");
    write("linked", "y");
    ASSERT_EQ(::link(at("linked").c_str(), at("linked2").c_str()), 0);
    symlink("file", "link");
    fifo("pipe");
    mkdirs("dir");
    const struct {
        std::string path;
        std::string hash;
        std::string with_signature;
    } cases[] = {
        {"file", "ok", "some"},
        {"linked", "ok", "none"},
        {"link", "project_rooted_hash_open_failed:Too many levels of symbolic links (os error 40)", "none"},
        {"pipe", "project_rooted_hash_not_a_regular_file", "none"},
        {"dir", "project_rooted_hash_not_a_regular_file", "none"},
        {"missing", "project_rooted_hash_open_failed:No such file or directory (os error 2)", "none"},
        {"", "project_path_empty", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(hash_rooted_file(root(), c.path)), c.hash) << c.path;
        auto signed_hash = hash_rooted_file_with_signature(root(), c.path, std::nullopt);
        EXPECT_EQ(signed_hash ? (signed_hash->has_value() ? "some" : "none") : signed_hash.error(), c.with_signature)
            << c.path;
    }
}

TEST_F(FileHash, AnUnchangedSignatureReusesTheCachedDigest) {
    write("f", "abc");
    struct timespec times[2] = {{100, 5}, {100, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("f").c_str(), times, 0), 0);
    auto stream_fd = ::open(at("f").c_str(), O_RDONLY);
    auto signature = read_file_signature(stream_fd).value();
    ::close(stream_fd);
    EXPECT_EQ(signature.length, 3);
    EXPECT_EQ(signature.modified, 100'000'000'005u);

    CachedFileDigest cached{"cached-digest", 3, 100'000'000'005u};
    // Same length, same time: the content is not read again, even if it changed.
    test::write_file(at("f"), "xyz");
    ::utimensat(AT_FDCWD, at("f").c_str(), times, 0);
    EXPECT_EQ(hash_rooted_file_with_signature(root(), "f", cached).value().value(), "cached-digest");
    cached.modified += 1;
    EXPECT_EQ(hash_rooted_file_with_signature(root(), "f", cached).value().value(), one_shot_sha256("xyz"));

    struct timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
    ::utimensat(AT_FDCWD, at("f").c_str(), before_epoch, 0);
    stream_fd = ::open(at("f").c_str(), O_RDONLY);
    EXPECT_EQ(read_file_signature(stream_fd).value().modified, 0u);
    ::close(stream_fd);
}

TEST_F(FileHash, HashingRefusesAFileThatIsNotTheOneExpected) {
    write("f", "abc");
    auto identity = [&] {
        struct stat st {};
        ::stat(at("f").c_str(), &st);
        return UnixFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    };
    auto seen = identity();
    EXPECT_EQ(hash_rooted_file_expecting(root(), "f", seen).value(), one_shot_sha256("abc"));
    write("g", "new");
    std::rename(at("g").c_str(), at("f").c_str());
    EXPECT_EQ(outcome(hash_rooted_file_expecting(root(), "f", seen)), "project_rooted_hash_identity_changed");
}

}  // namespace
}  // namespace zembrook
