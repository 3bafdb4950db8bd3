#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "process/line_reader.hpp"

namespace zembrook {
namespace {

TEST(LineReader, DropsTheLineEndOnly) {
    const char text[] = "one\r\ntwo\n\nthree\r";
    std::FILE* in = fmemopen(const_cast<char*>(text), sizeof text - 1, "r");
    ASSERT_NE(in, nullptr);
    std::vector<std::string> lines;
    for (;;) {
        auto line = read_trimmed_line(in);
        ASSERT_TRUE(line.has_value()) << line.error();
        if (!*line) break;
        lines.push_back(**line);
    }
    std::fclose(in);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three\r"}));
}

}  // namespace
}  // namespace zembrook
