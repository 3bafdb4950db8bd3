#pragma once
// Handing a child its input without waiting on its pipe: senders put byte
// chunks into an unbounded first-in, first-out channel, and a feeder thread
// of the child's own writes each chunk whole, in order, to the child's
// standard input. Dropping the last sender lets the feeder write what is
// queued, close the pipe, and the child reads end of input.
//
// The program ignores SIGPIPE for its whole life (`ignore_broken_pipe_signal`
// at the start of the application run), so a write to a child that has
// ended fails with a broken pipe instead of ending the program; children
// get the default disposition back at spawn.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "path_policy/owned_fd.hpp"

namespace zembrook::process {

struct ChunkQueue;

// A sending side; copies share the channel. The channel's senders are gone
// when the last copy is destroyed or reset.
class ChunkSender {
public:
    ChunkSender() = default;
    explicit ChunkSender(std::shared_ptr<ChunkQueue> queue);
    ChunkSender(const ChunkSender& other);
    ChunkSender& operator=(const ChunkSender& other);
    ChunkSender(ChunkSender&& other) noexcept;
    ChunkSender& operator=(ChunkSender&& other) noexcept;
    ~ChunkSender();
    void reset();

    // Queues the chunk. When the receiving side is gone the chunk comes
    // back, unsent.
    [[nodiscard]] std::optional<std::string> send(std::string chunk);

private:
    std::shared_ptr<ChunkQueue> queue_;
};

// The one receiving side. Releasing it drops what is still queued and makes
// every later send fail.
class ChunkReceiver {
public:
    ChunkReceiver() = default;
    explicit ChunkReceiver(std::shared_ptr<ChunkQueue> queue) : queue_(std::move(queue)) {}
    ChunkReceiver(ChunkReceiver&&) noexcept = default;
    ChunkReceiver& operator=(ChunkReceiver&& other) noexcept;
    ChunkReceiver(const ChunkReceiver&) = delete;
    ChunkReceiver& operator=(const ChunkReceiver&) = delete;
    ~ChunkReceiver();
    void reset();

    // Waits without a deadline for the next chunk; none once every sender is
    // gone and nothing is queued.
    std::optional<std::string> receive();

private:
    std::shared_ptr<ChunkQueue> queue_;
};

struct ChunkChannel {
    ChunkSender sender;
    ChunkReceiver receiver;
};
ChunkChannel make_chunk_channel();

// The feeder thread's whole body: writes each chunk whole (a zero-length
// chunk writes nothing), frees it, and at the first failed write (broken
// pipe, any other error, a write accepting nothing) stops without a word.
// Afterwards the receiver is released first, then the descriptor closed.
void feed_child_stdin(UniqueFd input, ChunkReceiver receiver);

// Runs the feeder on a new thread of that name, never joined. When the
// thread cannot start, the descriptor is closed and the receiver released
// without a write, so the child still reads end of input.
void start_child_stdin_feeder(std::string thread_name, UniqueFd input, ChunkReceiver receiver);

// Writes every byte, again after partial writes and interruptions; a write
// accepting nothing fails (EIO). Error: the system's text.
Status write_all(int fd, const char* data, std::size_t size);

// SIGPIPE ignored for the whole process. Called when the application run
// starts, before any thread.
void ignore_broken_pipe_signal();

}  // namespace zembrook::process
