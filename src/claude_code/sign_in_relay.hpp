#pragma once
// Browser sign-ins that end by calling back a small server the agent's own
// tool runs on "localhost" at a fixed port. A browser may take "localhost"
// as the IPv6 loopback ::1 while the tool listens on 127.0.0.1 only; the
// relay listens on ::1 at that port and forwards each connection to
// 127.0.0.1 at the same port. It relays nothing but loopback to loopback.
//
// Also here: the hand-off of the sign-in page address that the program,
// started by the agent as its browser, leaves in a page file; the slot that
// keeps that address for the page; and the one-line sign-in progress text.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/named_thread.hpp"
#include "base/result.hpp"

namespace zembrook::claude_code {

struct SignInRelay {
    std::string status = "not_needed";  // "listening", "unavailable" or "not_needed"
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> connection_seen;
    std::shared_ptr<NamedThread> listener;
};

// The port and host of the sign-in address's `redirect_uri` query value
// when it is an http address on a loopback host with a port.
std::optional<std::uint16_t> loopback_redirect_port(std::string_view sign_in_address);
std::optional<std::string> redirect_uri_host(std::string_view sign_in_address);

// "listening" only for a `redirect_uri` on host "localhost" with a port
// that ::1 lets it bind.
SignInRelay start_sign_in_relay(std::string_view sign_in_address);
void stop_sign_in_relay(SignInRelay& relay);

// A sign-in page address as the agent gives it: trimmed, quotes dropped,
// "https://" in any case, 9 to 8192 bytes, no white space.
std::optional<std::string> check_sign_in_page_address(std::string_view text);

// The address last handed over, for the page's "open the sign-in page".
std::optional<std::string> sign_in_page_address();
// Empties it when the sign-in that handed it over has ended.
void clear_sign_in_page_address();

// 0 while waiting; 1 when the page took the address; 2 when it did not.
struct PageWatch {
    std::atomic<int> done{0};
    std::optional<SignInRelay> relay;
};

// One look at the page file: a valid address is stored, a relay started
// for it (an older one stopped), and the address handed to `hand_to_page`,
// which answers whether the page took it.
void watch_claude_sign_in_page_file(PageWatch& watch, const std::filesystem::path& page_file,
                                    const std::function<bool(const std::string&)>& hand_to_page);

struct SignInProgress {
    std::string stage;
    std::string browser;
    std::optional<std::uint16_t> callback_port;
    std::string callback_ipv4;
    std::string callback_ipv6;
    std::string relay;
    std::chrono::steady_clock::time_point start;
    std::optional<std::uint64_t> engine_s, page_s;
    std::optional<std::string> by, engine_exit;
};
std::string describe_sign_in_progress(const SignInProgress& progress);

}  // namespace zembrook::claude_code
