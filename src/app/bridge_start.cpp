#include "app/bridge_start.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <mutex>

#include "base/hashing.hpp"
#include "base/named_thread.hpp"
#include "base/os_error.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::app {
namespace {

int bind_loopback(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

Result<std::uint16_t> local_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail(last_os_error());
    return ntohs(addr.sin_port);
}

std::mutex g_published_lock;  // guards g_published
std::shared_ptr<bridge::BridgeState> g_published;

}  // namespace

std::optional<std::uint16_t> parse_stored_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint16_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port == 0) return std::nullopt;
    return port;
}

Result<BridgeStart> start_bridge_server(const std::filesystem::path& database_path) {
    auto db = TRY(open_local_state_db(database_path));
    auto stored = read_setting(db, kBridgePortKey);
    if (!stored) return fail(stored.error());
    std::optional<std::uint16_t> port = *stored ? parse_stored_port(**stored) : std::nullopt;
    int fd = port ? bind_loopback(*port) : -1;
    const bool reused = fd >= 0;
    if (!reused) {
        fd = bind_loopback(0);
        if (fd < 0) return fail("bridge_bind_failed:" + last_os_error());
        auto bound = local_port(fd);
        if (!bound) {
            ::close(fd);
            return fail("bridge_bind_failed:" + bound.error());
        }
        if (auto stored_now = upsert_setting(db, kBridgePortKey, std::to_string(*bound)); !stored_now) {
            ::close(fd);
            return fail(stored_now.error());
        }
    }
    auto bound = local_port(fd);
    if (!bound) {
        ::close(fd);
        return fail("bridge_bind_failed:" + bound.error());
    }
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        ::close(fd);
        return fail("bridge_runtime_failed:no random bytes for the access token");
    }
    std::string token;
    encode_hex_lower(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes), token);
    auto state = bridge::new_bridge_state(std::move(token), *bound);
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        auto text = last_os_error();
        ::close(fd);
        return fail("bridge_listen_failed:" + text);
    }
    auto thread = spawn_named_thread("zembrook-bridge", [fd, state] { bridge::run_bridge_server(fd, state); });
    if (!thread) {
        ::close(fd);
        return fail("bridge_thread_failed:" + thread.error());
    }
    {
        std::lock_guard lock(g_published_lock);
        if (!g_published) g_published = state;
    }
    return BridgeStart{state, reused};
}

}  // namespace zembrook::app
