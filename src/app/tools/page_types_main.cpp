// zembrook_page_types <folder>: writes the page's command and event
// definitions, commands.ts and events.ts (ipc/page_types.hpp), into the
// folder from the program's command families and events. A file whose text
// is already the same is left untouched, so what is built from it is not
// rebuilt. Exits 1 with the error on standard error when the registry cannot
// be written as TypeScript.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "app/command_families.hpp"
#include "ipc/page_types.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

bool same_text(const fs::path& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream old;
    old << in.rdbuf();
    return old.str() == text;
}

// Written aside and renamed, so an interrupted build never leaves half a file.
bool write_if_changed(const fs::path& path, const std::string& text) {
    if (same_text(path, text)) return true;
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            std::fprintf(stderr, "zembrook_page_types: cannot write %s\n", tmp.c_str());
            return false;
        }
    }
    std::error_code error;
    fs::rename(tmp, path, error);
    if (error) {
        std::fprintf(stderr, "zembrook_page_types: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zembrook_page_types <folder>\n");
        return 2;
    }
    auto types = ipc::write_page_types(app::command_families(), app::event_families());
    if (!types) {
        std::fprintf(stderr, "zembrook_page_types: %s\n", types.error().c_str());
        return 1;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "zembrook_page_types: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = write_if_changed(folder / "commands.ts", types->commands);
    ok = write_if_changed(folder / "events.ts", types->events) && ok;
    return ok ? 0 : 1;
}
