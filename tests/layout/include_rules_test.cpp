// The layout of src/: one folder is one library, a file compiles only into
// its own folder's library, and a folder includes only the folders it may.
// A wrong include fails here, by name, instead of as a link error later.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

// The folders below the areas, each with the folders it may include besides
// itself. Everything else under src/ is an area, except app.
const std::map<std::string, std::set<std::string>> kInfrastructure = {
    {"base", {}},
    {"codec", {"base"}},
    {"state", {"base", "codec"}},
    {"path_policy", {"base", "codec"}},
    {"ipc", {"base", "codec", "state", "path_policy"}},
    {"shell", {"base", "codec"}},
    {"embedded", {"base", "codec"}},
};
// What an area may include besides other areas.
const std::set<std::string> kBelowAreas = {"base", "codec", "state", "path_policy", "ipc"};

struct Layout {
    std::set<std::string> folders;
    // folder -> included folder -> one file that includes it
    std::map<std::string, std::map<std::string, std::string>> includes;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Layout read_layout(const fs::path& src) {
    Layout layout;
    for (const auto& entry : fs::directory_iterator(src))
        if (entry.is_directory()) layout.folders.insert(entry.path().filename().string());
    for (const auto& folder : layout.folders) {
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".hpp") continue;
            std::istringstream lines(read_text(entry.path()));
            std::string line;
            while (std::getline(lines, line)) {
                constexpr std::string_view kInclude = "#include \"";
                if (!line.starts_with(kInclude)) continue;
                std::string target = line.substr(kInclude.size());
                const auto slash = target.find('/');
                if (slash == std::string::npos) continue;  // a neighbour in the same folder
                layout.includes[folder].try_emplace(target.substr(0, slash),
                                                    fs::relative(entry.path(), src).string());
            }
        }
    }
    return layout;
}

bool is_area(const std::string& folder) { return folder != "app" && !kInfrastructure.contains(folder); }

TEST(Layout, EachFolderIncludesOnlyWhatItMay) {
    const fs::path src = fs::path(test::source_dir()) / "src";
    const Layout layout = read_layout(src);
    for (const auto& [folder, targets] : layout.includes) {
        for (const auto& [target, file] : targets) {
            if (target == folder) continue;
            EXPECT_TRUE(layout.folders.contains(target)) << file << " includes \"" << target << "/...\", not a folder of src/";
            if (folder == "app") continue;
            EXPECT_NE(target, "app") << file << ": nothing includes app/, the composition root";
            bool allowed = false;
            if (auto rule = kInfrastructure.find(folder); rule != kInfrastructure.end())
                allowed = rule->second.contains(target);
            else
                allowed = kBelowAreas.contains(target) || is_area(target);
            EXPECT_TRUE(allowed) << file << " (" << folder << ") may not include " << target << "/";
        }
    }
}

TEST(Layout, AreasDependOnEachOtherWithoutACycle) {
    const fs::path src = fs::path(test::source_dir()) / "src";
    const Layout layout = read_layout(src);
    // Depth-first search over the areas' includes; a grey node met again is a cycle.
    std::map<std::string, int> colour;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& area) {
        colour[area] = 1;
        path.push_back(area);
        if (auto it = layout.includes.find(area); it != layout.includes.end()) {
            for (const auto& [target, file] : it->second) {
                if (target == area || !is_area(target) || !layout.folders.contains(target)) continue;
                if (colour[target] == 1) {
                    std::string cycle;
                    for (auto at = std::find(path.begin(), path.end(), target); at != path.end(); ++at)
                        cycle += *at + " -> ";
                    ADD_FAILURE() << "areas include each other in a cycle: " << cycle << target << " (" << file << ")";
                } else if (colour[target] == 0) {
                    visit(target);
                }
            }
        }
        path.pop_back();
        colour[area] = 2;
    };
    for (const auto& folder : layout.folders)
        if (is_area(folder) && colour[folder] == 0) visit(folder);
}

TEST(Layout, EachFolderIsOneLibraryOfItsOwnFiles) {
    const fs::path src = fs::path(test::source_dir()) / "src";
    for (const auto& folder : read_layout(src).folders) {
        const fs::path cmake = src / folder / "CMakeLists.txt";
        ASSERT_TRUE(fs::exists(cmake)) << folder << "/ has no CMakeLists.txt";
        const std::string text = read_text(cmake);
        EXPECT_NE(text.find("add_library(zembrook_" + folder + " STATIC"), std::string::npos)
            << folder << "/CMakeLists.txt does not build the library zembrook_" << folder;
        std::size_t libraries = 0;
        for (std::size_t at = text.find("add_library("); at != std::string::npos; at = text.find("add_library(", at + 1))
            ++libraries;
        EXPECT_EQ(libraries, 1u) << folder << "/ builds more than one library";
        static const std::regex kOtherSource(R"(\$\{PROJECT_SOURCE_DIR\}/src/[^\s)]*\.cpp)");
        EXPECT_FALSE(std::regex_search(text, kOtherSource)) << folder << "/CMakeLists.txt compiles a file of another folder";
        EXPECT_EQ(text.find("../"), std::string::npos) << folder << "/CMakeLists.txt reaches outside its folder";
        // Every source file of the folder is compiled by its own library.
        for (const auto& entry : fs::directory_iterator(src / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string name = entry.path().filename().string();
            EXPECT_NE(text.find(name), std::string::npos) << folder << "/" << name << " is not compiled by its folder";
        }
    }
}

// The webview extension is loaded by the engine on its own: it includes
// nothing of src/, and inside it the binding layer (engine/) stands below the
// scheme (protocols/), which stands below the class and its view (lib/).
TEST(Layout, TheWebviewExtensionStandsApartFromTheProgram) {
    const fs::path root = fs::path(test::source_dir()) / "webview";
    const std::map<std::string, std::set<std::string>> kMay = {
        {"engine", {"engine"}},
        {"protocols", {"engine", "protocols"}},
        {"lib", {"engine", "protocols", "lib"}},
    };
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".hpp") continue;
        ++files;
        const std::string folder = fs::relative(entry.path(), root / "src").begin()->string();
        ASSERT_TRUE(kMay.contains(folder)) << entry.path() << " is outside engine/, lib/ and protocols/";
        std::istringstream lines(read_text(entry.path()));
        std::string line;
        while (std::getline(lines, line)) {
            constexpr std::string_view kInclude = "#include \"";
            if (!line.starts_with(kInclude)) continue;
            const std::string target = line.substr(kInclude.size());
            const auto slash = target.find('/');
            ASSERT_NE(slash, std::string::npos) << entry.path() << ": " << line;
            EXPECT_TRUE(kMay.at(folder).contains(target.substr(0, slash)))
                << fs::relative(entry.path(), root).string() << " (" << folder << ") may not include " << target;
        }
    }
    EXPECT_GT(files, 0u);
    const std::string cmake = read_text(root / "CMakeLists.txt");
    EXPECT_EQ(cmake.find("PROJECT_SOURCE_DIR"), std::string::npos) << "webview/CMakeLists.txt reaches into the program";
    EXPECT_EQ(cmake.find("../"), std::string::npos) << "webview/CMakeLists.txt reaches outside its folder";
    static const std::regex kProgramLibrary(R"(zembrook_(?!webview)[a-z_]+)");
    EXPECT_FALSE(std::regex_search(cmake, kProgramLibrary)) << "webview/ links a library of the program";
}

}  // namespace
}  // namespace zembrook
