// The engine area's small records: what a Godot 3 conversion left behind,
// what the engine probe found of each component, and the summary of a
// Vulkan device.

#include "engines/engine_records.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engines/vulkan_devices.hpp"

namespace zembrook {
namespace {

TEST(EngineRecords, ReadLenientlyAndWriteIndented) {
    struct Case {
        std::string in;
        std::string out;  // indented text written back, or "error: " and the reader's text
    };
    const Case cases[] = {
        {R"({"loads":true})", "{\n  \"loads\": true\n}"},
        {R"({"loads":false,"line":null})", "{\n  \"loads\": false\n}"},
        {R"({"loads":false,"line":"ERROR: x","when":1})", "{\n  \"loads\": false,\n  \"line\": \"ERROR: x\"\n}"},
        {"[true]", "{\n  \"loads\": true\n}"},
        {R"({"line":"x"})", "error: missing field `loads` at line 1 column 12"},
        {R"({"loads":true,"loads":true})", "error: duplicate field `loads` at line 1 column 21"},
        {"[]", "error: invalid length 0, expected struct ProbeResult with 2 elements at line 1 column 2"},
        {R"({"loads":"true"})", "error: invalid type: string \"true\", expected a boolean at line 1 column 15"},
    };
    for (const auto& c : cases) {
        auto r = codec::read<ProbeResult>(c.in);
        EXPECT_EQ(r ? codec::write_pretty(*r) : "error: " + r.error(), c.out) << c.in;
    }
    EXPECT_EQ(codec::write_pretty(ProbeComponents{}), "{}");
    EXPECT_EQ(codec::write(ProbeComponents{{"zeta", {true}}, {"alpha", {false, "e"}}}),
              R"({"alpha":{"loads":false,"line":"e"},"zeta":{"loads":true}})");

    auto kept = codec::read<Godot3NotConverted>(R"({"file":"project.godot","reason":"No 4.x form.","x":{"y":1}})");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(codec::write_pretty(*kept), "{\n  \"file\": \"project.godot\",\n  \"reason\": \"No 4.x form.\"\n}");
    EXPECT_EQ(codec::read<Godot3NotConverted>(R"(["a"])").error(),
              "invalid length 1, expected struct Godot3NotConverted with 2 elements at line 1 column 5");
    EXPECT_EQ(codec::read<Godot3NotConverted>(R"({"reason":"r"})").error(), "missing field `file` at line 1 column 14");
}

TEST(VulkanDevices, NameAndKindFromThePropertiesFields) {
    auto field = [](std::string_view text, char fill = '\0') {
        std::array<char, 256> f{};
        f.fill(fill);
        std::copy(text.begin(), text.end(), f.begin());
        return f;
    };
    EXPECT_EQ(summarize_vulkan_device(field("llvmpipe"), 4), (VulkanDeviceSummary{"llvmpipe", "cpu"}));
    EXPECT_EQ(summarize_vulkan_device(field("GPU"), 1).kind, "integrated_gpu");
    EXPECT_EQ(summarize_vulkan_device(field("GPU"), 2).kind, "discrete_gpu");
    EXPECT_EQ(summarize_vulkan_device(field("GPU"), 3).kind, "virtual_gpu");
    EXPECT_EQ(summarize_vulkan_device(field("GPU"), 0).kind, "other");
    EXPECT_EQ(summarize_vulkan_device(field("GPU"), 5).kind, "other");
    // No zero byte: all 256 bytes, cut to 120 characters.
    EXPECT_EQ(summarize_vulkan_device(field("", 'x'), 2).name, std::string(120, 'x'));
    // Three-byte characters: 85 whole ones and a first byte, which becomes
    // U+FFFD, so 86 characters.
    std::array<char, 256> wide{};
    for (std::size_t i = 0; i < 256; i += 3) {
        const char euro[] = "\xe2\x82\xac";
        for (std::size_t k = 0; k < 3 && i + k < 256; ++k) wide[i + k] = euro[k];
    }
    std::string expected;
    for (int i = 0; i < 85; ++i) expected += "\xe2\x82\xac";
    expected += "\xef\xbf\xbd";
    EXPECT_EQ(summarize_vulkan_device(wide, 1).name, expected);
    // Invalid bytes become U+FFFD.
    EXPECT_EQ(summarize_vulkan_device(field("a\xff"), 1).name, "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace zembrook
