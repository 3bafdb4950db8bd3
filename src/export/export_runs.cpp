#include "export/export_runs.hpp"

namespace zembrook {

std::shared_ptr<ExportRuns> new_export_runs() { return std::make_shared<ExportRuns>(); }

void stop_exports_at_exit(ExportRuns& runs) { std::lock_guard lock(runs.lock); }

Result<std::vector<std::string>> recover_exports_at_startup(const std::filesystem::path&,
                                                            const std::filesystem::path&) {
    // No export journal is written by this build: nothing can be half done.
    return std::vector<std::string>{};
}

}  // namespace zembrook
