#pragma once
// What a process killed part-way leaves in the program's own folders, swept
// at start-up on a thread of its own (blocking file work):
//
// - the private temporaries of the own-files writer
//   (".<name>.<pid>-<n>-<16 hex>.tmp", base/own_files.hpp) anywhere in the
//   data folder down to 8 folder levels; one is removed only when it is a
//   regular file and its writer no longer runs (this process and any live
//   process keep theirs);
// - the copies of a killed storage move (".<kind folder>-moving-<32 hex>",
//   state/storage_locations.hpp) beside the places a move may have targeted:
//   the folder of the pending-move record, and the folders holding each
//   kind's default and chosen place. Each is removed whole through the
//   project file layer's tree removal (at most 64 levels); no move starts
//   while they are swept, and none is swept while a move runs.
//
// Only names of exactly those shapes are touched; links are never followed
// (a link of either shape stays, and so does what it leads to), and every
// walk is bounded.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zembrook {

struct CrashLeftoverSweep {
    std::size_t removed = 0;
    std::size_t kept = 0;             // a live writer's temporary
    std::vector<std::string> errors;  // one line each: what stays and why
};

// The temporaries below `folder` (the folder itself is level 1).
CrashLeftoverSweep sweep_own_file_temporaries(const std::filesystem::path& folder);

// The move copies directly inside each of `folders` (a missing one is
// passed over).
CrashLeftoverSweep sweep_storage_move_copies(const std::vector<std::filesystem::path>& folders);

// Both sweeps for the program: the temporaries of the data folder, then,
// unless a move runs, the move copies of the folders above and the pending
// record removed. Every failure is one line on standard error.
CrashLeftoverSweep sweep_crash_leftovers(const std::filesystem::path& data_folder);

}  // namespace zembrook
