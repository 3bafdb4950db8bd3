#pragma once
// Every limit and wait of the bridge in one place. The defaults are the
// program's; tests shorten the waits.

#include <chrono>
#include <cstddef>

namespace zembrook::bridge {

struct BridgeLimits {
    std::chrono::milliseconds head_time{10'000};     // whole request head, from the connection's start
    std::size_t head_read = 4096;                    // one socket read while reading the head
    std::size_t head_headers = 64;
    std::size_t head_bytes = 16384;
    std::chrono::milliseconds hello_time{10'000};    // first message after the upgrade reply; then closed, whatever it sends
    std::size_t hello_bytes = 4096;                  // read, framed or joined before the hello
    std::chrono::milliseconds reply_time{30'000};    // a status or file reply, written and drained
    std::size_t message_bytes = 64u << 20;
    std::size_t frame_bytes = 16u << 20;
    std::size_t connections = 256;                   // peers that said hello; more are refused
    std::size_t unproven_connections = 32;           // not yet past their hello; a newer one closes the oldest
    std::size_t queued_bytes = 64u << 20;            // per connection, then close 1008
    std::size_t late_replies = 64;
    std::chrono::seconds late_reply_keep{600};
    std::size_t editor_requests = 256;               // unanswered requests to the editor
    std::size_t page_names = 256;                    // subscribed event names per page
    std::size_t name_bytes = 128;
    std::size_t page_invokes = 64;                   // invocations in flight per page
    std::chrono::milliseconds wait_slice{100};
    std::chrono::milliseconds accept_pause{100};
    std::chrono::milliseconds closing_grace{10'000}; // a closed session's socket, awaiting the peer's close
};

}  // namespace zembrook::bridge
