#pragma once
// A stand-in peer of the bridge: connects to "/bridge" on 127.0.0.1, says
// hello in any role, answers agentRequests from a script, sends scripted
// messages and keeps every frame and close it receives. Contract: README.md.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "codec/json.hpp"

namespace zembrook::fakes {

// How the peer answers one method.
struct ScriptedAnswer {
    enum class Mode { once, never, twice, wrong_id };
    std::optional<codec::Json> result;  // a result, or
    std::optional<codec::Json> error;   // an error value
    std::chrono::milliseconds delay{0};
    bool began_first = false;           // "agentBegan" before the answer (editor only)
    Mode mode = Mode::once;
    std::vector<codec::Json> results_in_turn;  // the n-th request gets the n-th (the last repeats)
};

struct PeerScript {
    std::string role = "page";  // "page", "editor" or "game"
    std::string token;
    std::optional<std::string> chat_id;
    std::optional<std::uint64_t> run;
    std::optional<std::string> screen;
    bool send_hello = true;
    std::map<std::string, ScriptedAnswer> answers;  // by method; others are never answered
    std::vector<std::string> after_hello;           // text frames sent once the hello is answered
    std::optional<std::string> record_path;         // JSON lines of every frame and close
    std::string origin;                             // an Origin header, when not empty
};

// Reads a script file's JSON (README.md).
Result<PeerScript> read_peer_script(const codec::Json& value);

struct PeerRecord {
    std::vector<std::string> frames;                // text frames in arrival order
    std::optional<std::uint16_t> close_code;        // the bridge's close, once it came
    std::string close_reason;
    bool ended = false;                             // the connection is over
};

class BridgePeer {
public:
    // Connects, upgrades, sends the hello (unless the script says not to)
    // and starts reading on its own thread.
    static Result<std::unique_ptr<BridgePeer>> connect(std::uint16_t port, PeerScript script);
    ~BridgePeer();

    void send_text(std::string text);
    void send_binary(std::string bytes);
    void close();

    // Waits until `done` holds for what was received, up to `within`
    // (scaled by test::time_scale()).
    bool wait_for(const std::function<bool(const PeerRecord&)>& done,
                  std::chrono::milliseconds within = std::chrono::seconds(10));
    // The first frame holding `text`, waited for.
    std::optional<std::string> wait_for_frame(std::string_view text,
                                              std::chrono::milliseconds within = std::chrono::seconds(10));
    bool wait_for_close(std::chrono::milliseconds within = std::chrono::seconds(10));
    PeerRecord record();

    struct Impl;

private:
    explicit BridgePeer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Agent request helpers for scripts written in code.
inline ScriptedAnswer answer_with(codec::Json result) { return ScriptedAnswer{std::move(result), {}, {}, false, {}}; }
inline ScriptedAnswer fail_with(codec::Json error) { return ScriptedAnswer{{}, std::move(error), {}, false, {}}; }

}  // namespace zembrook::fakes
