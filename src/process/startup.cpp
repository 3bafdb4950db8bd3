#include "process/startup.hpp"

namespace zembrook::process {

Status recover_operation_processes(const std::filesystem::path&, const std::filesystem::path&) { return {}; }

}  // namespace zembrook::process
