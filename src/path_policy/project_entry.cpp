#include "path_policy/project_entry.hpp"

#include "path_policy/root_handle.hpp"

namespace zembrook {
namespace {

bool has_plain_components(std::string_view relative) {
    if (relative.empty()) return false;
    std::size_t at = 0;
    while (true) {
        std::size_t slash = relative.find('/', at);
        std::string_view part = relative.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        at = slash + 1;
    }
}

}  // namespace

ProjectEntryLocation locate_project_entry(std::string_view folder, std::string_view relative) {
    if (!has_plain_components(relative)) return {};
    auto root = canonical_path(folder);
    if (!root) return {};
    const std::string joined = join_rooted_path(*root, relative);
    auto target = canonical_path(joined);
    // Reached without a link, the entry is one the rooted reads already see
    // (or refuse); only a link makes it present here.
    if (!target || *target == joined) return {};
    std::string_view inside = *target;
    if (inside.starts_with(*root) && (inside.size() == root->size() || inside[root->size()] == '/' || *root == "/")) {
        return {ProjectEntryPlace::present, {}};
    }
    return {ProjectEntryPlace::outside, std::move(*target)};
}

}  // namespace zembrook
