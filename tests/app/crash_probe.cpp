// Crashes in the ways the crash recorder must handle, so the tests can look
// at what it wrote and at how the process ended.
//
//   crash_probe throw-on-thread <session folder>   a named thread throws
//   crash_probe throw-number <session folder>      the main thread throws a non-text
//   crash_probe fault-on-main <data folder>        the main thread faults before any session
//   crash_probe throw-on-thread-early <data folder> a named thread throws before any session
//   crash_probe overflow-on-thread <session folder> a named thread overflows its stack

#include <sys/mman.h>

#include <csignal>
#include <stdexcept>
#include <string_view>

#include "app/crash_recorder.hpp"
#include "base/named_thread.hpp"

using namespace zembrook;

// Recurses until the thread's stack is gone; the frame's array and the use
// of the deeper result keep the compiler from making it a loop.
// The limit is far beyond any thread's stack; it only tells the compiler the
// recursion ends.
int overflow(long depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth > (1L << 40)) return frame[0];
    return overflow(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string_view mode = argv[1];
    app::install_panic_recorder();
    if (mode == "throw-on-thread" || mode == "throw-number" || mode == "overflow-on-thread")
        app::remember_crash_session_folder(argv[2]);
    else app::remember_crash_data_folder(argv[2]);

    if (mode == "throw-number") throw 42;
    if (mode == "fault-on-main") {
        // A real fault, out of the sanitizers' sight: a page nobody may touch.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
    if (mode == "overflow-on-thread") {
        auto deep = spawn_named_thread("command-blocking", [] { (void)overflow(0); });
        if (deep) deep->join();
        return 0;
    }
    auto thread = spawn_named_thread("zembrook-ui-watch", [] { throw std::runtime_error("ui \"stuck\"\nhard"); });
    if (thread) thread->join();
    return 0;
}
