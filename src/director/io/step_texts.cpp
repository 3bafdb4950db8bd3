#include "director/io/step_texts.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "path_policy/owned_fd.hpp"

namespace zembrook::director {
namespace {

template <std::size_t N>
bool listed(std::string_view value, const std::array<std::string_view, N>& allowed) {
    for (auto word : allowed)
        if (word == value) return true;
    return false;
}

}  // namespace

std::string tool_step_message_text(const CoordinatorToolCall& call, const std::optional<StepPicture>& picture) {
    codec::Json step = codec::Json::Object{};
    step["callId"] = codec::Json(call.call_id);
    step["tool"] = codec::Json(call.tool);
    step["status"] = codec::Json(call.status == ToolCallStatus::running ? "running"
                                 : call.status == ToolCallStatus::done  ? "done"
                                                                        : "failed");
    auto put = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value) step[key] = codec::Json(*value);
    };
    put("code", call.code);
    put("detail", call.detail);
    if (call.status == ToolCallStatus::failed) {
        put("reason", call.reason);
        put("argument", call.argument);
        put("fileKind", call.file_kind);
    }
    if (call.usage_share) {
        codec::Json share = codec::Json::Object{};
        share["percent"] = codec::Json(static_cast<double>(call.usage_share->tenths) / 10.0);
        share["of"] = codec::Json(call.usage_share->of);
        step["usageShare"] = std::move(share);
    }
    if (picture) {
        codec::Json shown = codec::Json::Object{};
        shown["sha256"] = codec::Json(picture->sha256);
        shown["width"] = codec::Json(picture->width);
        shown["height"] = codec::Json(picture->height);
        step["picture"] = std::move(shown);
    }
    put("output", call.output);
    if (call.exit_code) step["exitCode"] = codec::Json(*call.exit_code);
    put("diff", call.diff);
    if (call.run_errors) {
        codec::Json errors = codec::Json::Object{};
        errors["count"] = codec::Json(call.run_errors->count);
        if (call.run_errors->first) errors["first"] = codec::Json(*call.run_errors->first);
        step["runErrors"] = std::move(errors);
    }
    put("parentCallId", call.parent_call_id);
    if (call.agent) {
        const auto& agent = *call.agent;
        codec::Json shown = codec::Json::Object{};
        if (agent.is_command) shown["kind"] = codec::Json("command");
        auto put_agent = [&](std::string_view key, const std::optional<std::string>& value) {
            if (value) shown[key] = codec::Json(*value);
        };
        put_agent("role", agent.role);
        put_agent("task", agent.task);
        put_agent("prompt", agent.prompt);
        put_agent("live", agent.live);
        put_agent("report", agent.report);
        put_agent("model", agent.model);
        if (agent.background) shown["background"] = codec::Json(true);
        if (agent.stopped) shown["stopped"] = codec::Json(true);
        if (agent.waiting) shown["waiting"] = codec::Json(true);
        if (agent.steps) shown["steps"] = codec::Json(*agent.steps);
        if (agent.ms) shown["ms"] = codec::Json(*agent.ms);
        step["agent"] = std::move(shown);
    }
    return "ZEMBROOK_ACTION:" + step.dump();
}

codec::Json build_install_failure_properties(std::string_view outcome, std::uint64_t seconds, std::uint64_t megabytes,
                                             std::uint64_t attempts, std::optional<std::string_view> cause,
                                             std::optional<std::string_view> step,
                                             std::optional<std::string_view> file_kind) {
    static constexpr std::array<std::string_view, 9> kDownloadCauses = {
        "unsupported_platform", "unreachable", "tls", "timeout", "http_refused", "http_server", "size_mismatch",
        "interrupted", "file"};
    static constexpr std::array<std::string_view, 8> kExtractCauses = {
        "access_denied", "in_use", "disk_full", "antivirus", "path", "zip", "missing_file", "file"};
    static constexpr std::array<std::string_view, 4> kSteps = {"clear", "folder", "marker", "file"};
    static constexpr std::array<std::string_view, 5> kFileKinds = {"py", "exe", "dll", "pyd", "other"};
    codec::Json properties = codec::Json::Object{};
    properties["outcome"] = codec::Json(outcome);
    properties["seconds"] = codec::Json(seconds);
    properties["megabytes"] = codec::Json(megabytes);
    properties["attempts"] = codec::Json(attempts);
    if (outcome != "ready") properties["code"] = codec::Json(outcome);
    const bool download = outcome == "blender_download_failed";
    const bool extract = outcome == "blender_extract_failed";
    if (cause && ((download && listed(*cause, kDownloadCauses)) || (extract && listed(*cause, kExtractCauses))))
        properties["cause"] = codec::Json(*cause);
    if (extract && step && listed(*step, kSteps)) {
        properties["step"] = codec::Json(*step);
        if (*step == "file" && file_kind && listed(*file_kind, kFileKinds)) properties["fileKind"] = codec::Json(*file_kind);
    }
    return properties;
}

std::string probe_loopback_port(std::string_view address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string_view::npos;
    UniqueFd socket_fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_fd) return "no_answer";
    sockaddr_storage storage{};
    socklen_t length = 0;
    const std::string text(address);
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) != 1) return "no_answer";
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        if (::inet_pton(AF_INET, text.c_str(), &in4->sin_addr) != 1) return "no_answer";
        length = sizeof *in4;
    }
    int rc = ::connect(socket_fd.get(), reinterpret_cast<sockaddr*>(&storage), length);
    int error = rc == 0 ? 0 : errno;
    if (rc != 0 && error == EINPROGRESS) {
        pollfd waiting{socket_fd.get(), POLLOUT, 0};
        if (::poll(&waiting, 1, 800) != 1) return "no_answer";
        socklen_t size = sizeof error;
        if (::getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return "no_answer";
    }
    if (error == 0) return "listening";
    return error == ECONNREFUSED ? "refused" : "no_answer";
}

void probe_sign_in_callback_port(SignInPortState& state) {
    std::string status;
    std::optional<std::uint16_t> port;
    bool not_named = false;
    {
        std::lock_guard lock(state.mutex);
        status = state.status;
        port = state.port;
        not_named = state.ipv6_not_named;
    }
    if (!port) return;
    std::string ipv4 = probe_loopback_port("127.0.0.1", *port);
    std::string ipv6 = status == "listening" ? "relay" : not_named ? "not_named" : probe_loopback_port("::1", *port);
    std::lock_guard lock(state.mutex);
    state.ipv4_result = std::move(ipv4);
    state.ipv6_result = std::move(ipv6);
}

}  // namespace zembrook::director
