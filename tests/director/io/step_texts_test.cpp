#include "director/io/step_texts.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zembrook::director {
namespace {

CoordinatorToolCall call(ToolCallStatus status) {
    CoordinatorToolCall c;
    c.call_id = "c1";
    c.tool = "edit";
    c.status = status;
    return c;
}

TEST(StepTextsTest, ToolStepTexts) {
    auto failed = call(ToolCallStatus::failed);
    failed.reason = "r";
    failed.usage_share = CoordinatorUsageShare{"plan", 3};
    failed.exit_code = -2;
    auto done = failed;
    done.status = ToolCallStatus::done;
    auto agent = call(ToolCallStatus::running);
    agent.agent = CoordinatorToolAgent{};
    auto command = call(ToolCallStatus::running);
    command.agent = CoordinatorToolAgent{.is_command = true, .role = "r"};
    command.agent->waiting = true;
    command.agent->steps = 4;
    struct {
        CoordinatorToolCall call;
        std::optional<StepPicture> picture;
        std::string text;
    } cases[] = {
        {call(ToolCallStatus::running), std::nullopt, R"(ZEMBROOK_ACTION:{"callId":"c1","status":"running","tool":"edit"})"},
        {failed, std::nullopt,
         R"(ZEMBROOK_ACTION:{"callId":"c1","exitCode":-2,"reason":"r","status":"failed","tool":"edit","usageShare":{"of":"plan","percent":0.3}})"},
        {done, std::nullopt,
         R"(ZEMBROOK_ACTION:{"callId":"c1","exitCode":-2,"status":"done","tool":"edit","usageShare":{"of":"plan","percent":0.3}})"},
        {agent, StepPicture{"ab", 2, 3},
         R"(ZEMBROOK_ACTION:{"agent":{},"callId":"c1","picture":{"height":3,"sha256":"ab","width":2},"status":"running","tool":"edit"})"},
        {command, std::nullopt,
         R"(ZEMBROOK_ACTION:{"agent":{"kind":"command","role":"r","steps":4,"waiting":true},"callId":"c1","status":"running","tool":"edit"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(tool_step_message_text(c.call, c.picture), c.text);
}

TEST(StepTextsTest, InstallPropertiesLetThroughOnlyKnownValues) {
    EXPECT_EQ(build_install_failure_properties("ready", 1, 2, 3, "tls", "file", "dll").dump(),
              R"({"attempts":3,"megabytes":2,"outcome":"ready","seconds":1})");
    EXPECT_EQ(build_install_failure_properties("blender_download_failed", 1, 2, 3, "disk_full", std::nullopt, std::nullopt).dump(),
              R"({"attempts":3,"code":"blender_download_failed","megabytes":2,"outcome":"blender_download_failed","seconds":1})");
    EXPECT_EQ(build_install_failure_properties("blender_extract_failed", 1, 2, 3, "in_use", "file", "dll").dump(),
              R"({"attempts":3,"cause":"in_use","code":"blender_extract_failed","fileKind":"dll","megabytes":2,"outcome":"blender_extract_failed","seconds":1,"step":"file"})");
    EXPECT_EQ(build_install_failure_properties("blender_extract_failed", 1, 2, 3, "IN_USE", "folder", "exe").dump(),
              R"({"attempts":3,"code":"blender_extract_failed","megabytes":2,"outcome":"blender_extract_failed","seconds":1,"step":"folder"})");
}

TEST(StepTextsTest, PortProbeSeesAListenerAndARefusal) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::uint16_t port = ntohs(address.sin_port);

    SignInPortState state;
    state.status = "listening";
    state.port = port;
    probe_sign_in_callback_port(state);
    EXPECT_EQ(state.ipv4_result, "listening");
    EXPECT_EQ(state.ipv6_result, "relay");

    ::close(listener);
    state.status = "waiting";
    state.ipv6_not_named = true;
    probe_sign_in_callback_port(state);
    EXPECT_EQ(state.ipv4_result, "refused");
    EXPECT_EQ(state.ipv6_result, "not_named");

    SignInPortState none;
    probe_sign_in_callback_port(none);
    EXPECT_FALSE(none.ipv4_result);
}

}  // namespace
}  // namespace zembrook::director
