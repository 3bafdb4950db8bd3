#pragma once
// One IPC call as the window shell delivers it, and its single answer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "codec/json.hpp"
#include "ipc/app_handle.hpp"

namespace zembrook::ipc {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The bytes of a call whose payload is not JSON.
struct RawBody {
    std::string bytes;
};

using Payload = std::variant<codec::Json, RawBody>;

// The whole request, for the one command that reads it as it came.
struct RawRequest {
    Payload payload;
    Headers headers;
};

// What goes back to the page: a JSON text, either the success value or the
// error value (for errors always a JSON string).
struct CommandAnswer {
    bool ok = false;
    std::string json;
};

using Resolver = std::move_only_function<void(CommandAnswer)>;

struct CommandCall {
    std::string name;
    Payload payload;
    Headers headers;
    std::shared_ptr<Webview> webview;
    Resolver resolver;

    // Answers through the resolver, once; a second answer is dropped.
    void answer(CommandAnswer a) {
        if (!resolver) return;
        auto r = std::exchange(resolver, nullptr);
        r(std::move(a));
    }
    void answer_ok(std::string json) { answer(CommandAnswer{true, std::move(json)}); }
    // The error text goes to the page as a JSON string, unchanged.
    void answer_error(std::string_view text);
};

}  // namespace zembrook::ipc
