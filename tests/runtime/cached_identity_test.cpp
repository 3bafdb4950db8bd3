// A file's kept identity in the launch cache: its strict reader, its writer
// and when two identities are the same.

#include "runtime/cached_identity.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

const std::string kUnix =
    R"("device":1,"inode":2,"bytes":3,"mode":33188,"nlink":1,"mtime":-1,"mtime_nsec":5,"ctime":6,"ctime_nsec":7)";

std::string round_trip(const std::string& text) {
    auto r = codec::read<CachedIdentity>(text);
    return r ? codec::write(*r) : "error: " + r.error();
}

TEST(CachedIdentity, ReadsStrictlyAndWritesThePlatformFirst) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"{" + kUnix + R"(,"platform":"unix"})", R"({"platform":"unix",)" + kUnix + "}"},
        {R"({"file_id":"0x1F","links":1,"platform":"windows","bytes":9,"last_write_time":4,"volume_serial_number":3})",
         R"({"platform":"windows","volume_serial_number":3,"file_id":"0x1F","bytes":9,"links":1,"last_write_time":4})"},
        {R"(["windows",3,"id",9,1,4])",
         R"({"platform":"windows","volume_serial_number":3,"file_id":"id","bytes":9,"links":1,"last_write_time":4})"},
        {R"({"platform":"unix",)" + kUnix + R"(,"owner":1})",
         "error: unknown field `owner`, expected one of `device`, `inode`, `bytes`, `mode`, `nlink`, `mtime`, "
         "`mtime_nsec`, `ctime`, `ctime_nsec` at line 1 column 134"},
        {R"({"platform":"unix","device":1,"bytes":3,"mode":1,"nlink":1,"mtime":0,"mtime_nsec":0,"ctime_nsec":0})",
         "error: missing field `inode` at line 1 column 99"},
        {R"({"platform":"unix","device":1,"inode":2,"bytes":3,"mode":4294967296,"nlink":1,"mtime":0,"mtime_nsec":0,)"
         R"("ctime":0,"ctime_nsec":0})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 128"},
        {R"({"platform":"unix","device":1,"inode":2,"bytes":-1,"mode":1,"nlink":1,"mtime":0,"mtime_nsec":0,)"
         R"("ctime":0,"ctime_nsec":0})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 120"},
        {R"({"platform":"unix","device":1,"inode":2,"bytes":1,"mode":1,"nlink":1,"mtime":-9223372036854775809,)"
         R"("mtime_nsec":0,"ctime":0,"ctime_nsec":0})",
         "error: invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 138"},
        {R"({"platform":"Unix"})", "error: unknown variant `Unix`, expected `unix` or `windows` at line 1 column 18"},
        {R"({"platform":"unix","platform":"unix"})", "error: duplicate field `platform` at line 1 column 29"},
        {R"({"device":1})", "error: missing field `platform` at line 1 column 12"},
        {R"(["windows",3,"id",9,1])",
         "error: invalid length 4, expected struct variant CachedIdentity::Windows with 5 elements at line 1 column 22"},
        {R"(["windows",3,"id",9,1,4,5])", "error: invalid length 6, expected 5 elements in sequence at line 1 column 26"},
        {"null", "error: invalid type: null, expected internally tagged enum CachedIdentity at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip(c.in), c.out) << c.in;
}

TEST(CachedIdentity, IsTheSameOnlyWhenEveryFieldIs) {
    const UnixIdentity base{1, 2, 3, 0100644, 1, 10, 20, 30, 40};
    UnixIdentity nsec = base;
    nsec.mtime_nsec = 21;
    UnixIdentity changed = base;
    changed.ctime = 31;
    EXPECT_EQ(CachedIdentity{base}, CachedIdentity{base});
    EXPECT_NE(CachedIdentity{base}, CachedIdentity{nsec});
    EXPECT_NE(CachedIdentity{base}, CachedIdentity{changed});
    const WindowsIdentity lower{1, "abc", 3, 1, 4};
    WindowsIdentity upper = lower;
    upper.file_id = "aBc";
    EXPECT_NE(CachedIdentity{lower}, CachedIdentity{upper});
    EXPECT_NE(CachedIdentity{lower}, CachedIdentity{base});

    // Taken from a real file, written and read back, it stays the same
    // until the file changes.
    test::TempDir dir;
    test::write_file(dir / "f", "one");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    const CachedIdentity taken = cached_identity_of(st);
    auto back = codec::read<CachedIdentity>(codec::write(taken));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, taken);
    test::write_file(dir / "f", "two!");
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    EXPECT_NE(cached_identity_of(st), taken);
}

}  // namespace
}  // namespace zembrook
