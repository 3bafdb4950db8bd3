// The page view's rules and the "res" scheme's answers, free of GTK and the
// engine: placement, colours, headers, key codes and buttons, the page's
// input messages, the scripts and addresses, types, ranges and whole answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "lib/page_rules.hpp"
#include "protocols/res_rules.hpp"

namespace zembrook::webview {
namespace {

TEST(PageRules, PlacementRoundsHalvesAwayAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, w, h;
        Placement want;
    };
    const Case cases[] = {
        {10.5f, -10.5f, 0, 0, {11, -11, 1, 1}},
        {0.4f, 2.6f, 99.5f, 0.49f, {0, 3, 100, 1}},
        {nan, nan, nan, nan, {0, 0, 1, 1}},
        {1e12f, -1e12f, 1e12f, -5, {INT32_MAX, INT32_MIN, UINT32_MAX, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(placement_of(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << "," << c.w;
}

TEST(PageRules, ColourChannelsScaleRoundAndClamp) {
    const std::pair<float, int> cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 128}, {1.0f, 255},
                                           {0.0f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [in, want] : cases) EXPECT_EQ(colour_channel(in), want) << in;
}

TEST(PageRules, HeadersNeedATokenNameAndAValueWithoutControls) {
    EXPECT_TRUE(is_header_name("X-Zembrook_Token.1"));
    EXPECT_FALSE(is_header_name("Bad Name"));
    EXPECT_FALSE(is_header_name(""));
    EXPECT_FALSE(is_header_name("a:b"));
    EXPECT_TRUE(is_header_value("tab\tis fine"));
    EXPECT_FALSE(is_header_value("line\nfeed"));
    EXPECT_FALSE(is_header_value(std::string("del\x7f")));
}

TEST(PageRules, KeyCodesFollowTheTable) {
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"a", 0x41},          {"A", 0x41},          {"0", 0x30},       {"9", 0x39},           {"Numpad0", 0x400086},
        {"F1", 0x40001C},     {"F12", 0x400027},    {"F13", 0},        {"ArrowUp", 0x400010}, {"Enter", 0x400005},
        {" ", 0x20},          {"Space", 0x20},      {"AltGraph", 0x400018}, {"~", 0x7E},      {"?", 0x3F},
        {"\\", 0x5C},         {"é", 0},             {"Dead", 0},       {"enter", 0},          {"NumpadDecimal", 0x400084},
    };
    for (const auto& [key, code] : cases) EXPECT_EQ(page_key_code(key), code) << key;
}

TEST(PageRules, ButtonsMapToEngineIndicesAndMaskBits) {
    const std::pair<std::optional<std::int64_t>, Button> cases[] = {
        {0, {1, 1}}, {1, {3, 4}}, {2, {2, 2}}, {3, {4, 0}}, {4, {5, 0}}, {7, {1, 1}}, {std::nullopt, {1, 1}}};
    for (const auto& [in, want] : cases) {
        const Button got = page_button(in);
        EXPECT_EQ(got.index, want.index) << in.value_or(-1);
        EXPECT_EQ(got.mask_bit, want.mask_bit) << in.value_or(-1);
    }
}

TEST(PageRules, InputMessagesAreReadOrPassedOn) {
    using Kind = InputMessage::Kind;
    auto m = read_input_message(R"( {"type":"_mouse_move","x":1,"y":2.5,"movementX":-3,"code":"x"} )");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Kind::MouseMove);
    EXPECT_EQ(m->x, 1.0f);
    EXPECT_EQ(m->y, 2.5f);
    EXPECT_EQ(m->movement_x, -3.0f);

    auto down = read_input_message(R"({"type":"_mouse_down","button":1.0,"x":"7","nested":{"x":9}})");
    ASSERT_TRUE(down);
    EXPECT_FALSE(down->button) << "a number with a fraction is not an integer button";
    EXPECT_EQ(down->x, 0.0f) << "a member of another type keeps its default";
    EXPECT_EQ(read_input_message(R"({"type":"_mouse_up","button":2})")->button, 2);

    auto key = read_input_message(R"({"type":"_key_down","key":"a","shift":true,"ctrl":1,"alt":"true"})");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, "a");
    EXPECT_TRUE(key->shift);
    EXPECT_FALSE(key->ctrl);
    EXPECT_FALSE(key->alt);

    std::string deep_ok = R"({"type":"_mouse_move","a":)" + std::string(126, '[') + std::string(126, ']') + "}";
    std::string too_deep = R"({"type":"_mouse_move","a":)" + std::string(128, '[') + std::string(128, ']') + "}";
    EXPECT_TRUE(read_input_message(deep_ok)) << "128 levels are allowed";
    for (const std::string& text : {std::string("hello"), std::string("[1,2]"), std::string(R"({"type":5})"),
                                   std::string(R"({"type":"_unknown"})"), std::string(R"({"type":"_mouse_move"} x)"),
                                   std::string(R"({"type":"_mouse_move")"), too_deep, std::string("")})
        EXPECT_FALSE(read_input_message(text)) << text.substr(0, 60);
}

TEST(PageRules, PostMessageScriptEscapesAsJson) {
    EXPECT_EQ(post_message_script("a\"b\\c\nd/é\x01"),
              "document.dispatchEvent(new CustomEvent('message', {\"detail\":\"a\\\"b\\\\c\\nd/é\\u0001\"}))");
}

TEST(PageRules, LoadUrlTurnsResBackslashesIntoSlashes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"res://addons\\chat\\index.html", "res://addons/chat/index.html"},
        {"RES://a\\b", "RES://a\\b"},
        {"http://a\\b", "http://a\\b"},
        {"res://", "res://"},
        {"res:/x", "res:/x"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(normalise_load_url(in), want) << in;
}

TEST(PageRules, OriginsOfAddresses) {
    EXPECT_EQ(origin_of("RES://Addons/chat/x.html?q#f"), "res://addons");
    EXPECT_EQ(origin_of("http://user@host:8080/x"), "http://host:8080");
    EXPECT_EQ(origin_of("about:blank"), "about:blank");
    EXPECT_EQ(origin_of("about:blank#x"), "about:blank");
}

TEST(ResRules, TypesByExactExtension) {
    EXPECT_EQ(kMimeTypeCount, 79u);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"res://addons/chat/app.js", "text/javascript"}, {"res://a/x.PNG", "application/octet-stream"},
        {"res://a/.png", "application/octet-stream"},    {"res://a.b/noext", "application/octet-stream"},
        {"res://a/x.tar.gz", "application/gzip"},        {"res://a/x.7z", "application/x-7z-compressed"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(path), type) << path;
}

TEST(ResRules, RangesAsHttpWritesThem) {
    using K = ByteRange::Kind;
    struct Case {
        std::string_view value;
        std::uint64_t size;
        K kind;
        std::uint64_t start, end;
    };
    const Case cases[] = {
        {"bytes=0-", 1000, K::Part, 0, 999},         {"bytes=10-19", 1000, K::Part, 10, 19},
        {"bytes=990-5000", 1000, K::Part, 990, 999},  {"bytes=0-0", 1000, K::Part, 0, 0},
        {"bytes=-100", 1000, K::Part, 900, 999},      {"bytes=-5000", 1000, K::Part, 0, 999},
        {"bytes=1000-", 1000, K::Unsatisfiable, 0, 0}, {"bytes=2000-2100", 1000, K::Unsatisfiable, 0, 0},
        {"bytes=20-10", 1000, K::Unsatisfiable, 0, 0}, {"bytes=-0", 1000, K::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, K::Unsatisfiable, 0, 0},       {"bytes=0-9,20-29", 1000, K::Whole, 0, 0},
        {"items=0-9", 1000, K::Whole, 0, 0},           {"bytes=x-9", 1000, K::Whole, 0, 0},
        {"bytes=5", 1000, K::Whole, 0, 0},             {"bytes=+5-9", 1000, K::Whole, 0, 0},
        {"bytes=99999999999999999999999-", 1000, K::Whole, 0, 0},
        {"bytes=0-", 100ull << 20, K::Part, 0, (16ull << 20) - 1},
    };
    for (const auto& c : cases) {
        const ByteRange r = read_range(c.value, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.value;
        if (c.kind == K::Part) {
            EXPECT_EQ(r.start, c.start) << c.value;
            EXPECT_EQ(r.end, c.end) << c.value;
        }
    }
}

// A project folder in memory.
class MemoryFiles final : public ProjectFiles {
public:
    std::map<std::string, std::string> files;
    std::string opened;
    bool exists(const std::string& path) override { return files.contains(path); }
    std::optional<std::uint64_t> open(const std::string& path) override {
        if (path.find("locked") != std::string::npos) return std::nullopt;
        opened = path;
        return files.at(path).size();
    }
    std::optional<std::string> read(std::uint64_t start, std::uint64_t count) override {
        return files.at(opened).substr(start, count);
    }
    void close() override { opened.clear(); }
};

std::string header(const ResAnswer& a, std::string_view name) {
    for (const auto& [k, v] : a.headers)
        if (k == name) return v;
    return "";
}

TEST(ResRules, AnswersFilesFoldersAndRanges) {
    MemoryFiles files;
    std::string thousand(1000, 'x');
    for (std::size_t i = 0; i < thousand.size(); ++i) thousand[i] = static_cast<char>('a' + i % 26);
    files.files = {{"res://addons/chat/app.js", "let a;"},
                   {"res://addons/chat/index.html", "<p>chat</p>"},
                   {"res://addons/my%20file.png", "png"},
                   {"res://media/clip.webm", thousand},
                   {"res://media/locked.bin", "no"}};

    auto app = serve_project_file("res://addons/chat/app.js", std::nullopt, files);
    EXPECT_EQ(app.status, 200);
    EXPECT_EQ(app.body, "let a;");
    EXPECT_EQ(header(app, "content-type"), "text/javascript");
    EXPECT_EQ(header(app, "accept-ranges"), "");

    auto index = serve_project_file("res://addons/chat/", std::nullopt, files);
    EXPECT_EQ(index.body, "<p>chat</p>");
    EXPECT_EQ(header(index, "content-type"), "text/html");

    auto folder = serve_project_file("res://addons/chat", std::nullopt, files);
    EXPECT_EQ(folder.status, 200);
    EXPECT_EQ(folder.body,
              "<!DOCTYPE html><html><head><script>location.replace(\"res://addons/chat/\")</script></head></html>");
    files.files["res://addons/a\"</script>/index.html"] = "x";
    auto hostile = serve_project_file("res://addons/a\"</script>", std::nullopt, files);
    EXPECT_EQ(hostile.body.find("</script>\""), std::string::npos) << hostile.body;
    EXPECT_NE(hostile.body.find("res://addons/a\\\"\\x3c/script\\x3e/"), std::string::npos) << hostile.body;

    EXPECT_EQ(serve_project_file("res://addons/my%20file.png", std::nullopt, files).status, 200);
    auto missing = serve_project_file("res://addons/missing.txt", std::nullopt, files);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Could not find file at res://addons/missing.txt");
    EXPECT_EQ(serve_project_file("res://media/locked.bin", std::nullopt, files).body, "Failed to open at res://media/locked.bin");

    for (const char* escape : {"res:///etc/hosts", "res://addons/../../etc/hosts", "res://addons\\..\\..\\etc\\hosts",
                               "res://../x", "res://addons/chat/..\\app.js"})
        EXPECT_EQ(serve_project_file(escape, std::nullopt, files).status, 404) << escape;

    auto part = serve_project_file("res://media/clip.webm", "bytes=10-19", files);
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, thousand.substr(10, 10));
    EXPECT_EQ(header(part, "content-range"), "bytes 10-19/1000");
    EXPECT_EQ(header(part, "accept-ranges"), "bytes");
    EXPECT_EQ(header(part, "content-type"), "video/webm");
    auto tail = serve_project_file("res://media/clip.webm", "bytes=-100", files);
    EXPECT_EQ(tail.body, thousand.substr(900));
    auto past = serve_project_file("res://media/clip.webm", "bytes=1000-", files);
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(header(past, "content-range"), "bytes */1000");
    EXPECT_TRUE(past.body.empty());
    EXPECT_EQ(serve_project_file("res://media/clip.webm", "bytes=0-9,20-29", files).status, 200);
}

}  // namespace
}  // namespace zembrook::webview
