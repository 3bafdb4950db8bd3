#pragma once
// What the page may call of the window shell's own operations
// ("plugin:<plug-in>|<operation>"): the permission catalogue the capability
// is written in, the grant table it comes to, and the admission of one call.
// Both tables are built from constants; nothing here reads a file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zembrook::embedded {

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // operations this permission admits
    std::vector<std::string> deny;   // operations this permission refuses
};

struct PermissionSet {
    std::string identifier;               // "default" for every default set
    std::vector<std::string> members;     // bare ("allow-version") or qualified ("core:path:default")
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;  // byte order of the identifier
};

// Manifest key ("core:window", "dialog") to manifest, in byte order of the key.
using Catalogue = std::map<std::string, Manifest>;

// The shell's own version query; the catalogue and the grants name it.
inline constexpr std::string_view kShellVersionOperation = "shell_version";

Catalogue build_permission_catalogue();

enum class PageOrigin { local, remote };

struct Grant {
    std::vector<std::string> window_patterns;   // globs over the calling window's label
    std::vector<std::string> webview_patterns;  // globs over the calling web view's label
    PageOrigin context = PageOrigin::local;
    std::string remote_url_pattern;             // with a remote context only
};

struct GrantTable {
    std::map<std::string, std::vector<Grant>> allowed;  // "plugin:window|close" to its grants
    std::map<std::string, std::vector<Grant>> denied;
    bool own_commands_checked = false;
};

// The capability of the main window expanded through the catalogue.
GrantTable build_grant_table(const Catalogue& catalogue);

struct CallSource {
    std::string_view window_label;
    std::string_view webview_label;
    PageOrigin origin = PageOrigin::local;
    std::string_view url;  // the page's address, for remote grants
};

// True when the name is a shell operation ("plugin:..."), which admission tests.
bool is_shell_operation(std::string_view name);

// Admits or refuses one call. The program's own commands pass untested while
// `own_commands_checked` is false. A refusal is the page's failure text
// "Command <name> not allowed by ACL".
Status admit_call(const GrantTable& table, std::string_view name, const CallSource& source);

// Glob match over labels: "*" matches any run of characters, everything else itself.
bool label_glob_matches(std::string_view pattern, std::string_view label);

}  // namespace zembrook::embedded
