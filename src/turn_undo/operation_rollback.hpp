#pragma once
// The pieces of an operation's rollback record that the operation journal
// keeps: each project file whose earlier content was saved in the job root,
// and what is needed to set an unbuilt project up again.
//
// The journal's authentication code covers the canonical text of its body:
// every level built as a value tree (`codec::to_json`) and printed compact,
// so each object lists its keys in ascending byte order. Recovery decodes the
// body and encodes it again to check that code, so every field here must come
// out of a read and a write unchanged; nothing is normalised on read (an
// upper-case digest reads, and then never matches its copy).

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

// One saved project file.
struct OperationRollbackFile {
    std::string target_relative;    // below the project root the rollback names
    std::string snapshot_relative;  // below the operation's job root
    std::uint64_t bytes = 0;        // size of the saved copy
    std::string sha256;             // of the saved copy, 64 lower-case hex digits
    friend bool operator==(const OperationRollbackFile&, const OperationRollbackFile&) = default;
};
ZEMBROOK_STRICT_RECORD(OperationRollbackFile,
    required<&R::target_relative>("targetRelative"),
    required<&R::snapshot_relative>("snapshotRelative"),
    required<&R::bytes>("bytes"),
    required<&R::sha256>("sha256"));

// The kind of game world a project is made for; the texts are lower case
// and compared exactly.
enum class WorldKind { two_d, three_d };
ZEMBROOK_ENUM(WorldKind, {WorldKind::two_d, "2d"}, {WorldKind::three_d, "3d"});

// What the unbuilt-project marker held, so a rolled-back operation can write
// it again. An empty name reads: whether it can be restored is the journal's
// concern.
struct UnbuiltScaffold {
    std::string project_name;
    std::optional<WorldKind> world_kind;  // none: written as null
    friend bool operator==(const UnbuiltScaffold&, const UnbuiltScaffold&) = default;
};
ZEMBROOK_STRICT_RECORD(UnbuiltScaffold,
    required<&R::project_name>("projectName"),
    optional_null<&R::world_kind>("worldKind"));

}  // namespace zembrook
