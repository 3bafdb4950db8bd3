#include "app/bridge_start.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/app_version.hpp"
#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "bridge/bridge_server.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::app {
namespace {

int bind_loopback(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Connections the last run closed linger in TIME_WAIT for a minute;
    // without this a restart would lose its saved port to them. Linux still
    // refuses a second listener on a port that is in use.
    int on = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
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

#ifdef ZEMBROOK_TEST_HOOKS
// Test builds only: the port and token for a test that drives the staged
// program as a page. Never replaces a file, so a planted one is refused.
void write_test_bridge_file(const bridge::BridgeState& state) {
    const char* path = std::getenv("ZEMBROOK_TEST_BRIDGE_FILE");
    if (path == nullptr || *path == '\0') return;
    std::string text = "{\"port\":" + std::to_string(state.port()) + ",\"token\":\"" + state.token() + "\"}";
    if (auto written = write_own_file(path, text, OwnFileWrite::keep_existing); !written)
        std::fprintf(stderr, "bridge_test_file_failed:%s\n", written.error().c_str());
}
#endif

}  // namespace

std::optional<std::uint16_t> parse_stored_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint16_t port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port == 0) return std::nullopt;
    return port;
}

Result<BridgeStart> start_bridge_server(const std::filesystem::path& database_path,
                                        std::shared_ptr<bridge::BridgeHost> host) {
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
    std::string token = bridge::new_bridge_token();
    if (token.empty()) {
        ::close(fd);
        return fail("bridge_runtime_failed:no random bytes for the access token");
    }
    auto state = std::make_shared<bridge::BridgeState>(std::move(token), *bound, std::move(host));
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        auto text = last_os_error();
        ::close(fd);
        return fail("bridge_listen_failed:" + text);
    }
    if (auto thread = bridge::start_bridge_thread(fd, state); !thread) {
        ::close(fd);
        return fail(thread.error());
    }
#ifdef ZEMBROOK_TEST_HOOKS
    write_test_bridge_file(*state);
#endif
    return BridgeStart{state, reused};
}

BridgeStart start_bridge_or_dormant(const std::filesystem::path& database_path,
                                    std::shared_ptr<bridge::BridgeHost> host) {
    auto started = start_bridge_server(database_path, std::move(host));
    if (started) {
        bridge::publish_bridge(started->state);
        return std::move(*started);
    }
    std::fprintf(stderr, "bridge_start_failed:%s\n", started.error().c_str());
    auto dormant = std::make_shared<bridge::BridgeState>("", 0, bridge::dormant_bridge_host(std::string(kAppVersion)));
    dormant->start_error = started.error();
    return BridgeStart{dormant, false};
}

}  // namespace zembrook::app
