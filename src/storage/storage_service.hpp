#pragma once
// The storage area's service object, owned by the application state: what the
// storage page's commands read of the application, fixed at start-up, and
// the question whether a director turn runs now (asked at each call).

#include <functional>
#include <utility>

#include "ipc/app_state.hpp"
#include "storage/storage_usage.hpp"

namespace zembrook {

// The fixed part of the context for the program: its data folder and
// database, the application's local data folder, the running executable, and
// the file manager to reveal places in.
StorageContext storage_context(const std::filesystem::path& data_folder, const std::filesystem::path& db_path);

class StorageService final : public ipc::AreaService {
public:
    StorageService(StorageContext fixed, std::function<bool()> turn_running)
        : fixed_(std::move(fixed)), turn_running_(std::move(turn_running)) {}

    // The context of one command, with whether a turn runs as of now.
    StorageContext context() const {
        StorageContext context = fixed_;
        context.turn_running = turn_running_ && turn_running_();
        return context;
    }

private:
    StorageContext fixed_;
    std::function<bool()> turn_running_;
};

}  // namespace zembrook
