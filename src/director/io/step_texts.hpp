#pragma once
// Small texts and values of a turn's tools: the chat text of one tool step
// ("ZEMBROOK_ACTION:" and compact JSON), the properties of the Blender
// install event, and the sign-in callback port probe.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "codec/json.hpp"
#include "director/protocol/response_reader.hpp"

namespace zembrook::director {

struct StepPicture {
    std::string sha256;
    std::uint32_t width = 0, height = 0;
};

std::string tool_step_message_text(const CoordinatorToolCall& call, const std::optional<StepPicture>& picture);

// Only the causes, steps and file kinds the event knows are let through.
codec::Json build_install_failure_properties(std::string_view outcome, std::uint64_t seconds, std::uint64_t megabytes,
                                             std::uint64_t attempts, std::optional<std::string_view> cause,
                                             std::optional<std::string_view> step,
                                             std::optional<std::string_view> file_kind);

// "listening", "refused" or "no_answer" (within 800 ms).
std::string probe_loopback_port(std::string_view address, std::uint16_t port);

// The sign-in's shared state as the probe sees it (the sign-in itself is
// not built yet).
struct SignInPortState {
    std::mutex mutex;
    std::string status;
    std::optional<std::uint16_t> port;
    bool ipv6_not_named = false;
    std::optional<std::string> ipv4_result, ipv6_result;
};
void probe_sign_in_callback_port(SignInPortState& state);

}  // namespace zembrook::director
