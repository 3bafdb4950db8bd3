#include "base/named_thread.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <utility>

#include "base/os_error.hpp"

namespace zembrook {
namespace {

thread_local std::string t_full_name;

struct Start {
    std::string name;
    std::move_only_function<void()> body;
};

// Each named thread gets a signal stack of its own, so a fatal signal on it
// (a stack overflow above all) still reaches the crash recorder, whose frame
// is too large for the small stack a sanitizer may have set.
constexpr std::size_t kSignalStackBytes = 256 * 1024;

class SignalStack {
public:
    SignalStack() {
        void* memory = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                            -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kSignalStackBytes;
        if (sigaltstack(&stack, &previous_) != 0) {
            munmap(memory, kSignalStackBytes);
            return;
        }
        memory_ = memory;
    }
    ~SignalStack() {
        if (memory_ == nullptr) return;
        (void)sigaltstack(&previous_, nullptr);
        munmap(memory_, kSignalStackBytes);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* memory_ = nullptr;
    stack_t previous_{};
};

void* thread_main(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    SignalStack signal_stack;
    set_current_thread_name(start->name);
    start->body();
    return nullptr;
}

}  // namespace

struct NamedThread::Handle {
    pthread_t id;
};

NamedThread::NamedThread(NamedThread&&) noexcept = default;
NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        if (joinable()) detach();
        handle_ = std::move(other.handle_);
    }
    return *this;
}
NamedThread::~NamedThread() {
    if (joinable()) detach();
}

bool NamedThread::joinable() const { return handle_ != nullptr; }

void NamedThread::join() {
    if (!handle_) return;
    pthread_join(handle_->id, nullptr);
    handle_.reset();
}

void NamedThread::detach() {
    if (!handle_) return;
    pthread_detach(handle_->id);
    handle_.reset();
}

Result<NamedThread> spawn_named_thread(std::string name, std::move_only_function<void()> body,
                                       std::size_t stack_size) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) {
        int rc = pthread_attr_setstacksize(&attr, stack_size);
        if (rc != 0) {
            pthread_attr_destroy(&attr);
            return fail(os_error_text(rc));
        }
    }
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    pthread_t id;
    int rc = pthread_create(&id, &attr, thread_main, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    start.release();  // owned by the new thread now
    NamedThread thread;
    thread.handle_ = std::make_unique<NamedThread::Handle>(NamedThread::Handle{id});
    return thread;
}

std::string current_thread_name() {
    if (!t_full_name.empty()) return t_full_name;
    char buffer[16] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0) return buffer;
    return "unnamed";
}

const char* given_thread_name() noexcept { return t_full_name.empty() ? nullptr : t_full_name.c_str(); }

void set_current_thread_name(std::string_view name) {
    t_full_name.assign(name);
    // The kernel keeps 15 bytes; cut at a character boundary so tools that
    // show the short name never see half a UTF-8 sequence.
    std::size_t cut = std::min<std::size_t>(name.size(), 15);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    std::string short_name(name.substr(0, cut));
    pthread_setname_np(pthread_self(), short_name.c_str());
}

}  // namespace zembrook
