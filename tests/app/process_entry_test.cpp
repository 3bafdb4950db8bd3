#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace zembrook::test {
namespace {

TEST(ProcessEntry, StagedProgramStarts) {
    auto run = run_child({.program = staged_exe()});
    EXPECT_TRUE(run.exited);
}

}  // namespace
}  // namespace zembrook::test
