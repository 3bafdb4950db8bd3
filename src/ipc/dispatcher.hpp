#pragma once
// The command dispatcher: finds a command by name among the registered ones,
// obtains its parameters, runs its body on the calling thread (synchronous
// commands) or as a task of the command pool (asynchronous ones), and answers
// the call exactly once.

#include <memory>
#include <span>
#include <string_view>

#include "ipc/command_call.hpp"
#include "ipc/command_registry.hpp"

namespace zembrook::ipc {

// Commands indexed by the length of their names (8 to 37 bytes).
class CommandTable {
public:
    explicit CommandTable(std::span<const std::span<const CommandEntry>> families);
    CommandTable(CommandTable&&) noexcept;
    ~CommandTable();

    // Every command, family by family.
    std::span<const CommandEntry* const> all() const;
    // Plain byte equality of whole names: no folding, trimming or prefixes.
    // Needs no allocation and no hashing.
    const CommandEntry* find(std::string_view name) const;
    // True when the name is a command of the table, whatever happens
    // afterwards; false, with the call dropped unanswered, when it is not
    // (the window shell then answers "Command {name} not found").
    bool dispatch(CommandCall call) const;

private:
    struct Index;
    std::unique_ptr<Index> index_;
};

// The program's commands. The composition root installs them once, before
// the first call (later installs change nothing and answer false); until then
// the table is empty and every name is unknown.
bool install_command_table(std::span<const std::span<const CommandEntry>> families);
const CommandTable& command_table();

inline std::span<const CommandEntry* const> registered_commands() { return command_table().all(); }
inline const CommandEntry* find_command(std::string_view name) { return command_table().find(name); }
inline bool dispatch_command(CommandCall call) { return command_table().dispatch(std::move(call)); }

// The window shell's own answer for a name that no command has.
std::string unknown_command_text(std::string_view name);

}  // namespace zembrook::ipc
