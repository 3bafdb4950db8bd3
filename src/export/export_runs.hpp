#pragma once
// The release exports' shared state as start-up and exit see it.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "ipc/app_state.hpp"

namespace zembrook {

// The running release exports (none until the export run exists): the export
// area's service object.
struct ExportRuns final : ipc::AreaService {
    std::mutex lock;
};

std::shared_ptr<ExportRuns> new_export_runs();

// At the final exit: stops running exports (reason "app_exit").
void stop_exports_at_exit(ExportRuns& runs);

// Brings exports an earlier process interrupted to a consistent state;
// answers one text per export it had to set aside.
Result<std::vector<std::string>> recover_exports_at_startup(const std::filesystem::path& data_folder,
                                                            const std::filesystem::path& resources_folder);

}  // namespace zembrook
