// What the page is told of staged attachments and of files an agent
// touched while something else held them.

#include "attachments/attachment_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chats/chat_records.hpp"
#include "codec/json.hpp"

namespace zembrook {
namespace {

using codec::Json;

TEST(DirectorAttachment, WritesTheListOrRefusesAPathThatIsNotUtf8) {
    std::vector<DirectorAttachment> list{
        {"/tmp/a.png", "Screen \"1\"\\\n\x01 é", AttachmentKind::image, 0},
        {"/tmp/b.txt", "notes.txt", AttachmentKind::text, 9007199254740993u},
    };
    EXPECT_EQ(*write_director_attachments(list),
              R"([{"path":"/tmp/a.png","displayName":"Screen \"1\"\\\n\u0001 é","kind":"image","byteLength":0},)"
              R"({"path":"/tmp/b.txt","displayName":"notes.txt","kind":"text","byteLength":9007199254740993}])");
    EXPECT_EQ(*write_director_attachments({}), "[]");
    Json value = *director_attachment_value(list[1]);
    value["width"] = 640;
    EXPECT_EQ(value.dump(),
              R"({"byteLength":9007199254740993,"displayName":"notes.txt","kind":"text","path":"/tmp/b.txt","width":640})");
    list.push_back({"/tmp/\xff.png", "x", AttachmentKind::image, 1});
    EXPECT_EQ(write_director_attachments(list).error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(director_attachment_value(list[2]).error(), "path contains invalid UTF-8 characters");
}

TEST(HeldFiles, AreListedByChatThenKeyInByteOrder) {
    EXPECT_EQ(codec::write(AgentOverwrites{{"chat-b", {{"k", {HeldFile{"a.gd", "editor"}}}}}, {"chat-a", {}}}),
              R"({"chat-a":{},"chat-b":{"k":[{"path":"a.gd","heldBy":"editor"}]}})");
}

}  // namespace
}  // namespace zembrook
