#pragma once
// Game projects that arrive as a .zip: the project folders a zip holds, and
// unpacking it beside itself into a new folder named after it.
//
// Unpacking never trusts the zip: every entry is checked before anything is
// written (no absolute names, no "..", no backslash climbs, no links or
// devices; at most 200,000 entries; at most 32 GiB and the free space
// declared; at most 200 times the zip's size once above 16 MiB; no name
// holding a NUL byte; no deeper than 64 folders, what the clean-up walks),
// the bytes of each entry are counted against its declared size, and the
// files go into a fresh hidden sibling ".<name>.unpacking-<suffix>" (the
// name cut to keep it one file name) through held descriptors, each created
// exclusively. Only a complete unpacking is renamed into place; anything
// else removes the hidden folder, and a removal that fails is told in the
// answer. Names are read as UTF-8 whatever the program's locale.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "path_policy/exclusive_file.hpp"
#include "path_policy/owned_fd.hpp"
#include "path_policy/stop_check.hpp"

struct archive;

namespace zembrook::engines {

inline constexpr std::uint64_t kZipMaxEntries = 200'000;
inline constexpr std::uint64_t kZipMaxDeclaredBytes = 32ULL << 30;
inline constexpr std::uint64_t kZipRatioFloorBytes = 16ULL << 20;
inline constexpr std::uint64_t kZipMaxRatio = 200;
inline constexpr std::size_t kZipDirectoryBuffer = 8 * 1024;
inline constexpr std::size_t kZipCopyPiece = 1024 * 1024;
inline constexpr std::uint64_t kZipCheckEveryBytes = 8ULL << 20;
// An entry's depth below the target: what a failed unpacking's removal walk
// reaches (kLargeTreeDepth), so a failure never leaves its work behind.
inline constexpr std::size_t kZipMaxDepth = 64;
// One file name's bytes on the systems the program runs on.
inline constexpr std::size_t kZipMaxNameBytes = 255;

// The project folder a zip entry marks: its folder components joined with
// "/" ("" for the top level) when the last component is "project.godot", it
// has at most four components and no folder component starts with "." or is
// "node_modules". Slashes and backslashes both separate components.
std::optional<std::string> zip_entry_project_folder(std::string_view entry_name);

// The unpack folder beside a zip: its parent joined with its stem, trimmed
// of white space; none when that gives no usable name.
std::optional<std::filesystem::path> zip_target_folder(const std::filesystem::path& zip);

// The project folders inside the zip, sorted by bytes, without repeats.
Result<std::vector<std::string>> list_zip_projects(const std::filesystem::path& zip);

// The uncompressed bytes the zip's entries declare, added up (the sum stops
// at the largest number). Reads only the headers; past 200,000 entries it
// refuses like an unpacking would.
Result<std::uint64_t> zip_declared_bytes(const std::filesystem::path& zip);

// ---- the one plan check every unpacking of a zip runs ---------------------
//
// Each unpacker words its refusals its own way; the rules are the same.
struct ZipWording {
    std::string (*unopened)(std::string_view reason);       // the file did not open
    std::string (*not_a_zip)(std::string_view reason);      // the reader did not take it
    std::string (*damaged)(std::string_view reason);        // an entry's header did not read while planning
    std::string (*entry_unopened)(std::string_view reason); // ... while copying
    std::string (*entry_unreadable)(std::string_view name, std::string_view reason);  // its data did not read
    std::string (*link)(std::string_view name);             // a symbolic or hard link
    std::string (*device)(std::string_view name);           // a device or pipe
    std::string (*outside)(std::string_view name);          // a name that leaves the folder
    std::string_view too_large;                             // a limit above passed
};

// A zip held open for its passes: the plan and the copy read the same file.
struct ZipFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens the zip without blocking; only a regular file is taken.
Result<ZipFile> open_zip_file(const std::filesystem::path& zip, const ZipWording& wording);
// The same over a descriptor the caller opened (through a folder it holds).
Result<ZipFile> zip_file_from_fd(UniqueFd fd, const ZipWording& wording);

struct ZipPlanEntry {
    std::string name;                     // as stored
    std::vector<std::string> components;  // below the target; empty for the top itself
    std::uint64_t index = 0;              // position in the zip's directory
    std::uint64_t declared = 0;           // the size the headers claim (files)
    bool folder = false;
};
struct ZipPlan {
    std::vector<ZipPlanEntry> entries;
    std::uint64_t declared_total = 0;
};

// Reads the whole directory before anything is written and refuses, in the
// wording given: links, devices, names that leave the folder (absolute,
// any ":", ".." with either slash, a NUL byte in the central directory or a
// local header), more than 200,000 entries, more than 32 GiB declared,
// entries more than 64 folders deep, and above 16 MiB more than 200 times
// the zip's size.
Result<ZipPlan> plan_zip(const ZipFile& zip, const ZipWording& wording);

// The declared total against the free space below the held folder.
Status check_zip_free_space(const ZipPlan& plan, int folder_fd, const ZipWording& wording);

// The bytes of one planned file as the copy reads them. Asking for one byte
// more than the entry has left shows a lie about its size at once, before
// the reader inflates the rest; the stop check runs every 8 MiB. A failure
// is kept, so a caller whose writer wraps the source's errors can answer
// the source's own text.
class ZipEntrySource final : public SourceReader {
public:
    ZipEntrySource(archive* reader, const ZipPlanEntry& entry, const ZipWording& wording, const StopCheck& check)
        : reader_(reader), entry_(entry), wording_(wording), check_(check) {}
    [[nodiscard]] std::expected<std::size_t, SourceReadError> read(char* buffer, std::size_t length) override;
    const std::optional<std::string>& failure() const { return failure_; }

private:
    std::expected<std::size_t, SourceReadError> stop(std::string text);

    archive* reader_;
    const ZipPlanEntry& entry_;
    const ZipWording& wording_;
    const StopCheck& check_;
    std::uint64_t read_ = 0;
    std::uint64_t since_check_ = 0;
    std::optional<std::string> failure_;
};

// Walks the zip again and hands every planned entry, in directory order, to
// `write`, with the source of its bytes (empty for a folder). The stop check
// runs before each entry.
using ZipEntryWriter = std::function<Status(const ZipPlanEntry& entry, ZipEntrySource& source)>;
Status copy_zip_plan(const ZipFile& zip, const ZipPlan& plan, const ZipWording& wording, const StopCheck& check,
                     const ZipEntryWriter& write);

// "project_zip_unpack_failed: " and the system's text.
std::string project_zip_unpack_error(int errnum);

// Unpacks `zip` into the new folder `target` (see above). `check` runs
// before each entry and every 8 MiB of data; its error ends the unpacking.
Status unpack_project_zip_into(const std::filesystem::path& zip, const std::filesystem::path& target,
                               const StopCheck& check);

}  // namespace zembrook::engines
