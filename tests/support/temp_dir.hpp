#pragma once
// A fresh folder under the temporary folder, removed with everything in it
// when the test ends.

#include <filesystem>
#include <set>
#include <string>

namespace zembrook::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zembrook-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Writes a whole file, creating its parent folders.
void write_file(const std::filesystem::path& path, const std::string& content);
// Reads a whole file; throws when it cannot.
std::string read_file(const std::filesystem::path& path);
// Every entry below the folder, "/"-joined and relative to it; folders end
// in "/", links are listed as themselves and never followed.
std::set<std::string> list_tree(const std::filesystem::path& folder);

}  // namespace zembrook::test
