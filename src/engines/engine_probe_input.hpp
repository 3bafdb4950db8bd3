#pragma once
// An engine as the probe and the API index take it: already read (its
// version text and numbers, from the version reader, which also resolved
// the path that actually runs) and verified (the identity the runner checks
// before every start). Who reads and verifies it is the caller's business:
// the pinned engine's record or a developer-chosen engine's record.
//
// The two folders both take are process-wide values set at start-up; they
// are passed in so that a missing one gives the caller's own "not known
// yet" text rather than a guess.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "engines/godot_version.hpp"
#include "process/engine_identity.hpp"

namespace zembrook::engines {

struct ReadGodotEngine {
    process::EngineExpectation engine;  // executable: the path the version read ran
    std::string version;                // "4.7.2", "4.5-beta2"
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool dotnet = false;
};

struct EngineWorkFolders {
    std::optional<std::filesystem::path> data;     // the app's data folder ("engine-probe" lives there)
    std::optional<std::filesystem::path> runtime;  // the app's own resources (the editor add-on source)
};

// The key of the in-process memos: the path, the file's size and its
// modification time (both parts zero when the system gives none).
struct EngineFileKey {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    friend bool operator==(const EngineFileKey&, const EngineFileKey&) = default;
};

}  // namespace zembrook::engines

namespace zembrook::engines {

// The key of the file at `path`, following links; the OS error text when it
// cannot be read.
Result<EngineFileKey> read_engine_file_key(const std::filesystem::path& path);

// The lower-case hexadecimal SHA-256 of the whole executable; the OS error
// text when it cannot be opened or read.
Result<std::string> hash_engine_executable(const std::filesystem::path& path);

// A chosen engine as the probe takes it, from its version read: the path
// the read ran, made canonical (the runner proves /proc/<pid>/exe by the
// real path), must still be the very file the read started, else
// "developer_godot_identity_changed"; the runner's own refusals of that
// file ("native_godot_executable_...") pass unchanged. The record re-checks
// that identity before every start.
Result<ReadGodotEngine> verified_engine_of(const EngineVersionRead& read);

// The version read and the check above in one: the read's errors first.
Result<ReadGodotEngine> read_verified_godot_engine(const std::filesystem::path& engine);

// The folders as start-up recorded them: the data folder given to the
// probe, the resources folder (else the installed one); unknown ones empty.
EngineWorkFolders recorded_engine_work_folders();

}  // namespace zembrook::engines
