#pragma once
// What start-up asks of process supervision: settling the operation process
// journal an earlier run left. This build records no operation processes, so
// there is nothing to settle and it answers success.

#include <filesystem>

#include "base/result.hpp"

namespace zembrook::process {

Status recover_operation_processes(const std::filesystem::path& db_path, const std::filesystem::path& data_folder);

}  // namespace zembrook::process
