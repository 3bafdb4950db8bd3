#pragma once
// What start-up asks of process supervision: settling the operations an
// earlier run left behind in the operation process journal. Each journal is
// authenticated, its recorded process group stopped (only after the group
// is proven to be the one recorded), the project rolled back when the
// operation did not complete, its job root removed, its row settled and the
// journal removed; then every operation still open in the database is
// cancelled.
//
// A journal that cannot be settled for any other reason (a stray file, a
// bad tag, a changed job root, a failed rollback) is set aside into
// "recovery-set-aside-v1/operation_journal" of the data folder and reported,
// so one bad file never keeps the program from starting. Start-up stops
// only when a process of a recorded operation may still be running.
//
// Least form: a rollback record that asks to restore an unbuilt project is
// not handled yet; such a journal is set aside.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zembrook::process {

struct OperationRecovery {
    std::size_t settled = 0;     // journals settled
    std::size_t cancelled = 0;   // open rows cancelled afterwards
    std::vector<std::string> set_aside;  // "<name>:<error>" for each journal set aside
};

Result<OperationRecovery> sweep_operation_journals(const std::filesystem::path& db_path,
                                                   const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& runtime_folder);

// The sweep for start-up: set-aside journals are reported on standard error
// ("operation_journal_set_aside:<name>:<error>").
Status recover_operation_processes(const std::filesystem::path& db_path, const std::filesystem::path& data_folder,
                                   const std::filesystem::path& runtime_folder);

}  // namespace zembrook::process
