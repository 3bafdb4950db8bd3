#pragma once
// A child's command before it starts: the program path, its arguments (not
// counting argument 0) and the changes made to the environment it would
// otherwise inherit. Nothing here starts a process.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zembrook::process {

struct ChildCommand {
    std::string program;
    std::vector<std::string> args;
    // Variable name -> value, or nullopt when the variable is removed. Kept in
    // ascending byte order of the names, so a hermetic start lists them in
    // that order.
    std::map<std::string, std::optional<std::string>> env;

    void set_env(std::string name, std::string value) { env[std::move(name)] = std::move(value); }
    void remove_env(std::string name) { env[std::move(name)] = std::nullopt; }
    void add_args(std::initializer_list<std::string_view> more);
};

// What a command says about one variable.
enum class EnvMention { not_mentioned, removed, set };
struct EnvLookup {
    EnvMention mention = EnvMention::not_mentioned;
    std::string value;
};

// The command's own entry for `name`, ASCII letters compared without regard
// to case (an entry named Path answers PATH), the first in name order.
EnvLookup lookup_command_env(const ChildCommand& command, std::string_view name);

// Whether the command can be handed to the system at all: no zero byte in
// the program, an argument or a value, and variable names that are not
// empty and hold no "=". Newlines and bytes that are not UTF-8 are passed
// on as they are. Error: "<label>_command_invalid:<what>".
Status check_command_bytes(const ChildCommand& command, std::string_view label);

// The inheriting environment: this process's own, with the command's
// changes applied, as "NAME=value" entries.
std::vector<std::string> inherited_environment_with(const ChildCommand& command);

}  // namespace zembrook::process
