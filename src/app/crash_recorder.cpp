#include "app/crash_recorder.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "app/session_records.hpp"
#include "base/app_version.hpp"
#include "base/named_thread.hpp"
#include "base/process_start.hpp"

namespace zembrook::app {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Folder texts are set once and never freed, so a handler may read them at
// any moment without a lock.
std::atomic<const char*> g_session_folder{nullptr};
std::atomic<const char*> g_data_folder{nullptr};
std::atomic<bool> g_recorded{false};
std::atomic<bool> g_diagnostic_written{false};
std::atomic<bool> g_installed{false};
pthread_t g_main_thread;

std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[std::size(kFatalSignals)];

// The main thread's stack may be what overflowed: handle signals beside it.
alignas(16) char g_alternate_stack[256 * 1024];
// This process's start token, set before the handlers are installed.
std::string_view g_process_start;

void remember_once(std::atomic<const char*>& slot, const std::filesystem::path& folder) {
    if (slot.load() != nullptr) return;
    const char* text = strdup(folder.c_str());
    const char* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, text)) free(const_cast<char*>(text));
}

void write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Replaces `folder/name` with `text` as every own file is written, without
// allocating: a new private sibling named by this process, synced and
// renamed over the target (a link there is replaced, never followed), then
// the folder synced.
bool replace_file(std::string_view folder, std::string_view name, std::string_view text) noexcept {
    char target[4096];
    char sibling[4096];
    FixedText part;
    part.append(".");
    part.append_u64(static_cast<std::uint64_t>(::getpid()));
    part.append(".part");
    if (folder.size() + 1 + name.size() + part.view().size() >= sizeof target) return false;
    std::size_t n = 0;
    auto put = [&](std::string_view piece) {
        std::memcpy(target + n, piece.data(), piece.size());
        n += piece.size();
    };
    put(folder);
    put("/");
    put(name);
    std::memcpy(sibling, target, n);
    std::memcpy(sibling + n, part.view().data(), part.view().size());
    sibling[n + part.view().size()] = '\0';
    target[n] = '\0';
    // A sibling of this process number is a leftover of an earlier process.
    ::unlink(sibling);
    int fd = ::open(sibling, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    write_all(fd, text);
    (void)::fsync(fd);
    ::close(fd);
    if (::rename(sibling, target) != 0) {
        ::unlink(sibling);
        return false;
    }
    target[folder.size()] = '\0';
    int dir = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

// mkdir -p without allocating; what it makes is private, as every own folder.
bool make_folders(std::string_view folder) noexcept {
    char path[4096];
    if (folder.empty() || folder.size() >= sizeof path) return false;
    std::memcpy(path, folder.data(), folder.size());
    path[folder.size()] = '\0';
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && path[i] != '/') continue;
        char saved = path[i];
        path[i] = '\0';
        if (::mkdir(path, 0700) != 0 && errno != EEXIST) return false;
        path[i] = saved;
    }
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t now_unix_ms() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

bool on_main_thread() noexcept { return g_installed.load() && pthread_equal(pthread_self(), g_main_thread); }

std::string_view crashing_thread_name() noexcept {
    if (const char* name = given_thread_name()) return name;
    if (on_main_thread()) return "main";
    return "unnamed";
}

// The first `max_chars` characters of UTF-8 text.
std::string_view cut_chars(std::string_view text, std::size_t max_chars) noexcept {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == max_chars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

const char* signal_name(int sig) noexcept {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    FixedText message;
    message.append("fatal signal ");
    message.append_u64(static_cast<std::uint64_t>(sig));
    message.append(" (");
    message.append(signal_name(sig));
    message.append(")");
    record_panic(message.view(), "");

    std::size_t slot = 0;
    while (slot < std::size(kFatalSignals) && kFatalSignals[slot] != sig) ++slot;
    if (slot == std::size(kFatalSignals)) return;
    const struct sigaction& previous = g_previous_actions[slot];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    // The default action: put it back and let the signal end the process
    // (a fault repeats when the handler returns; a sent signal is raised again).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(sig);
}

[[noreturn]] void on_terminate() {
    std::string message;
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (const std::string& text) {
            message = text;
        } catch (const char* text) {
            message = text ? text : "";
        } catch (...) {
        }
    }
    record_panic(message, "");
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

void FixedText::append(std::string_view text) noexcept {
    std::size_t n = std::min(text.size(), kCapacity - size_);
    std::memcpy(buffer_ + size_, text.data(), n);
    size_ += n;
}

void FixedText::append_u64(std::uint64_t value) noexcept {
    char digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) append(std::string_view(&digits[--n], 1));
}

void FixedText::append_json_string(std::string_view text) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    append("\"");
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': append("\\\""); break;
            case '\\': append("\\\\"); break;
            case '\n': append("\\n"); break;
            case '\r': append("\\r"); break;
            case '\t': append("\\t"); break;
            case '\b': append("\\b"); break;
            case '\f': append("\\f"); break;
            default:
                if (u < 0x20) {
                    char escaped[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
                    append(std::string_view(escaped, sizeof escaped));
                } else {
                    append(std::string_view(&c, 1));
                }
        }
    }
    append("\"");
}

void append_rfc3339_millis(FixedText& out, std::uint64_t unix_ms) noexcept {
    auto two = [&](std::uint64_t v) {
        if (v < 10) out.append("0");
        out.append_u64(v);
    };
    std::uint64_t secs = unix_ms / 1000;
    std::uint64_t day_secs = secs % 86400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    std::int64_t z = static_cast<std::int64_t>(secs / 86400) + 719468;
    std::int64_t era = z / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.append_u64(static_cast<std::uint64_t>(year));
    out.append("-");
    two(static_cast<std::uint64_t>(month));
    out.append("-");
    two(static_cast<std::uint64_t>(day));
    out.append("T");
    two(day_secs / 3600);
    out.append(":");
    two(day_secs / 60 % 60);
    out.append(":");
    two(day_secs % 60);
    out.append(".");
    std::uint64_t ms = unix_ms % 1000;
    if (ms < 100) out.append("0");
    if (ms < 10) out.append("0");
    out.append_u64(ms);
    out.append("Z");
}

void render_panic_record(FixedText& out, std::uint64_t at_unix_ms, std::string_view message,
                         std::string_view location, std::string_view thread) noexcept {
    out.append("{\"atUnixMs\":");
    out.append_u64(at_unix_ms);
    out.append(",\"message\":");
    out.append_json_string(cut_chars(message, 4096));
    out.append(",\"location\":");
    out.append_json_string(cut_chars(location, 512));
    out.append(",\"thread\":");
    out.append_json_string(cut_chars(thread, 256));
    out.append("}");
}

void render_startup_diagnostic(FixedText& out, std::uint64_t at_unix_ms, std::string_view component,
                               std::string_view error, std::uint32_t pid, std::string_view process_start) noexcept {
    out.append("{\n  \"schemaVersion\": 1,\n  \"recordedAt\": \"");
    append_rfc3339_millis(out, at_unix_ms);
    out.append("\",\n  \"component\": ");
    out.append_json_string(cut_chars(component, 64));
    out.append(",\n  \"error\": ");
    out.append_json_string(cut_chars(error, 4096));
    out.append(",\n  \"pid\": ");
    out.append_u64(pid);
    if (!process_start.empty()) {
        out.append(",\n  \"processStart\": ");
        out.append_json_string(process_start);
    }
    out.append(",\n  \"appVersion\": ");
    out.append_json_string(kAppVersion);
    out.append("\n}");
}

void remember_crash_data_folder(const std::filesystem::path& folder) { remember_once(g_data_folder, folder); }
void remember_crash_session_folder(const std::filesystem::path& folder) { remember_once(g_session_folder, folder); }

bool take_startup_diagnostic_flag() { return g_diagnostic_written.exchange(false); }

void record_panic(std::string_view message, std::string_view location) noexcept {
    if (g_recorded.exchange(true)) return;
    std::uint64_t now = now_unix_ms();
    if (const char* session = g_session_folder.load()) {
        FixedText record;
        render_panic_record(record, now, message, location, crashing_thread_name());
        (void)replace_file(session, kPanicRecordFile, record.view());
        return;
    }
    const char* data = g_data_folder.load();
    if (data == nullptr || !on_main_thread()) return;
    FixedText text;
    text.append(kShellSetupFailedCode);
    text.append(":");
    text.append(message);
    text.append(" at ");
    text.append(location);
    FixedText line;
    line.append("[zembrook-desktop] ");
    line.append(text.view());
    line.append("\n");
    write_all(STDERR_FILENO, line.view());
    if (!make_folders(data)) return;
    FixedText diagnostic;
    render_startup_diagnostic(diagnostic, now, "zembrook-desktop", text.view(), static_cast<std::uint32_t>(getpid()),
                              g_process_start);
    if (replace_file(data, kStartupDiagnosticFile, diagnostic.view())) g_diagnostic_written = true;
}

void install_panic_recorder() {
    if (g_installed.exchange(true)) return;
    // Read now: the crash path may not allocate or read files.
    g_process_start = own_process_start_token();
    g_main_thread = pthread_self();
    g_previous_terminate = std::set_terminate(on_terminate);
    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    (void)sigaltstack(&alternate, nullptr);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, &g_previous_actions[i]);
    }
}

}  // namespace zembrook::app
