#include "process/stdin_feeder.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/named_thread.hpp"
#include "base/os_error.hpp"

namespace zembrook::process {

struct ChunkQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> chunks;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

namespace {

void add_sender(const std::shared_ptr<ChunkQueue>& queue) {
    if (!queue) return;
    std::lock_guard lock(queue->mutex);
    ++queue->senders;
}

void drop_sender(std::shared_ptr<ChunkQueue>& queue) {
    if (!queue) return;
    {
        std::lock_guard lock(queue->mutex);
        if (--queue->senders == 0) queue->ready.notify_all();
    }
    queue.reset();
}

}  // namespace

ChunkSender::ChunkSender(std::shared_ptr<ChunkQueue> queue) : queue_(std::move(queue)) { add_sender(queue_); }
ChunkSender::ChunkSender(const ChunkSender& other) : queue_(other.queue_) { add_sender(queue_); }
ChunkSender& ChunkSender::operator=(const ChunkSender& other) {
    if (this != &other) {
        reset();
        queue_ = other.queue_;
        add_sender(queue_);
    }
    return *this;
}
ChunkSender::ChunkSender(ChunkSender&& other) noexcept : queue_(std::move(other.queue_)) {}
ChunkSender& ChunkSender::operator=(ChunkSender&& other) noexcept {
    if (this != &other) {
        reset();
        queue_ = std::move(other.queue_);
    }
    return *this;
}
ChunkSender::~ChunkSender() { reset(); }
void ChunkSender::reset() { drop_sender(queue_); }

std::optional<std::string> ChunkSender::send(std::string chunk) {
    if (!queue_) return chunk;
    std::lock_guard lock(queue_->mutex);
    if (!queue_->receiver_alive) return chunk;
    queue_->chunks.push_back(std::move(chunk));
    queue_->ready.notify_one();
    return std::nullopt;
}

ChunkReceiver& ChunkReceiver::operator=(ChunkReceiver&& other) noexcept {
    if (this != &other) {
        reset();
        queue_ = std::move(other.queue_);
    }
    return *this;
}
ChunkReceiver::~ChunkReceiver() { reset(); }

void ChunkReceiver::reset() {
    if (!queue_) return;
    std::deque<std::string> dropped;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->receiver_alive = false;
        dropped.swap(queue_->chunks);
    }
    queue_.reset();
}

std::optional<std::string> ChunkReceiver::receive() {
    if (!queue_) return std::nullopt;
    std::unique_lock lock(queue_->mutex);
    queue_->ready.wait(lock, [&] { return !queue_->chunks.empty() || queue_->senders == 0; });
    if (queue_->chunks.empty()) return std::nullopt;
    std::string chunk = std::move(queue_->chunks.front());
    queue_->chunks.pop_front();
    return chunk;
}

ChunkChannel make_chunk_channel() {
    auto queue = std::make_shared<ChunkQueue>();
    ChunkChannel channel{ChunkSender(queue), ChunkReceiver(queue)};
    return channel;
}

Status write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        if (n == 0) return fail(os_error_text(EIO));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void feed_child_stdin(UniqueFd input, ChunkReceiver receiver) {
    // The receiver goes before the descriptor on every way out, exceptional
    // ones included: members are destroyed in reverse order of declaration.
    struct Owned {
        UniqueFd input;
        ChunkReceiver receiver;
    } owned{std::move(input), std::move(receiver)};
    while (auto chunk = owned.receiver.receive()) {
        const bool written = write_all(owned.input.get(), chunk->data(), chunk->size()).has_value();
        chunk.reset();
        if (!written) break;
    }
    owned.receiver.reset();
    (void)owned.input.close_checked();  // the child's end of input; nothing to report
}

void start_child_stdin_feeder(std::string thread_name, UniqueFd input, ChunkReceiver receiver) {
    auto shared = std::make_shared<std::pair<UniqueFd, ChunkReceiver>>(std::move(input), std::move(receiver));
    auto started = spawn_named_thread(std::move(thread_name), [shared] {
        feed_child_stdin(std::move(shared->first), std::move(shared->second));
    });
    if (started) {
        started->detach();
        return;
    }
    // Not started: release the receiver, then close the pipe, so the child
    // reads end of input at once.
    shared->second.reset();
    shared->first.reset();
}

void ignore_broken_pipe_signal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace zembrook::process
