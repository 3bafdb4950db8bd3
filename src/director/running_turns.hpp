#pragma once
// The director turns now running, by chat: the director area's service
// object, owned by the application state. Nothing starts a turn in this
// build yet, so it stays empty; the storage page already asks it whether a
// move must wait.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/app_state.hpp"

namespace zembrook::director {

class RunningTurns final : public ipc::AreaService {
public:
    // Some chat has a turn running.
    bool any() const {
        std::lock_guard lock(lock_);
        return !turns_.empty();
    }
    std::size_t count() const {
        std::lock_guard lock(lock_);
        return turns_.size();
    }
    // A turn runs in exactly this chat (bytes compared, case counts).
    bool running_for_chat(std::string_view chat_id) const {
        std::lock_guard lock(lock_);
        return turns_.find(std::string(chat_id)) != turns_.end();
    }
    // The chats whose turns run now, in byte order.
    std::vector<std::string> chats() const {
        std::lock_guard lock(lock_);
        std::vector<std::string> out;
        for (const auto& [chat, operation] : turns_) out.push_back(chat);
        return out;
    }
    void started(const std::string& chat_id, const std::string& operation_id) {
        std::lock_guard lock(lock_);
        turns_[chat_id] = operation_id;
    }
    void ended(const std::string& chat_id) {
        std::lock_guard lock(lock_);
        turns_.erase(chat_id);
    }

private:
    mutable std::mutex lock_;  // guards turns_
    std::map<std::string, std::string> turns_;  // chat id to operation id
};

}  // namespace zembrook::director
