#pragma once
// The import generation of each project path: raised by one before and
// after every headless editor import of it (a crashed first run retried
// counts once: two raises per import call), so whatever was built on an
// import (the play start's cache of the editor's scan) is kept only while no
// import has started since; and which projects an import runs for now.

#include <cstdint>
#include <string>
#include <string_view>

namespace zembrook::process {

void bump_project_import_generation(std::string_view root_path);

// 0 before the project's first import.
std::uint64_t project_import_generation(std::string_view root_path);

// Whether an editor import of that project is running now.
bool editor_import_running(std::string_view root_path);

// Marks an import of the project as running for its lifetime (a count:
// two callers may import one project at once).
class RunningImport {
public:
    explicit RunningImport(std::string root_path);
    ~RunningImport();
    RunningImport(const RunningImport&) = delete;
    RunningImport& operator=(const RunningImport&) = delete;

private:
    std::string path_;
};

}  // namespace zembrook::process
