// The external stage probe in both of its written forms.

#include "bridge/external_stage_probe.hpp"

#include <gtest/gtest.h>

#include "codec/json.hpp"

namespace zembrook {
namespace {

TEST(ExternalStageProbe, WritesItsDetailOrNull) {
    EXPECT_EQ(codec::write(ExternalStageProbe{false, std::nullopt}), R"({"ok":false,"detail":null})");
    EXPECT_EQ(codec::to_json(ExternalStageProbe{true, "port 1"}).dump(), R"({"detail":"port 1","ok":true})");
}

}  // namespace
}  // namespace zembrook
