#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>

#include "base/os_error.hpp"

namespace zembrook {
namespace {

TEST(OsError, RendersUntranslatedMessageAndNumber) {
    struct Case { int errnum; const char* text; };
    const Case cases[] = {
        {ENOENT, "No such file or directory (os error 2)"},
        {EACCES, "Permission denied (os error 13)"},
        {ENOTDIR, "Not a directory (os error 20)"},
        {EEXIST, "File exists (os error 17)"},
    };
    std::setlocale(LC_ALL, "");
    for (const auto& c : cases) EXPECT_EQ(os_error_text(c.errnum), c.text) << c.errnum;
}

TEST(OsError, RendersChildEnds) {
    struct Case { int wait_status; const char* text; };
    const Case cases[] = {
        {0, "exit status: 0"},
        {1 << 8, "exit status: 1"},
        {3 << 8, "exit status: 3"},
        {SIGKILL, "signal: 9 (SIGKILL)"},
        {SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
    };
    for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.wait_status), c.text) << c.wait_status;
}

TEST(OsError, NamesKindsAndReadsNumbersBack) {
    EXPECT_EQ(os_error_kind_text(ENOENT), "entity not found");
    EXPECT_EQ(os_error_kind_text(EACCES), "permission denied");
    EXPECT_EQ(os_error_kind_text(EPERM), "permission denied");
    EXPECT_EQ(os_error_kind_text(0), "uncategorized error");
    EXPECT_EQ(os_error_number(os_error_text(ENOENT)), ENOENT);
    EXPECT_EQ(os_error_number("spawn failed: x (os error -3)"), -3);
    EXPECT_EQ(os_error_number("no number here"), std::nullopt);
}

}  // namespace
}  // namespace zembrook
