// Crashes in the ways the crash recorder must handle, so the tests can look
// at what it wrote and at how the process ended.
//
//   crash_probe throw-on-thread <session folder>   a named thread throws
//   crash_probe throw-number <session folder>      the main thread throws a non-text
//   crash_probe fault-on-main <data folder>        the main thread faults before any session
//   crash_probe throw-on-thread-early <data folder> a named thread throws before any session

#include <sys/mman.h>

#include <csignal>
#include <stdexcept>
#include <string_view>

#include "app/crash_recorder.hpp"
#include "base/named_thread.hpp"

using namespace zembrook;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string_view mode = argv[1];
    app::install_panic_recorder();
    if (mode == "throw-on-thread" || mode == "throw-number") app::remember_crash_session_folder(argv[2]);
    else app::remember_crash_data_folder(argv[2]);

    if (mode == "throw-number") throw 42;
    if (mode == "fault-on-main") {
        // A real fault, out of the sanitizers' sight: a page nobody may touch.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    }
    auto thread = spawn_named_thread("zembrook-ui-watch", [] { throw std::runtime_error("ui \"stuck\"\nhard"); });
    if (thread) thread->join();
    return 0;
}
