#include "ipc/dispatcher.hpp"

#include <atomic>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "ipc/command_work.hpp"

namespace zembrook::ipc {

namespace {

// Names are 8 to 37 bytes long.
constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 37;

std::uint64_t head_of(std::string_view name) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data(), kShortestName);
    return word;
}

// A body that throws is a failure of its work, answered as such rather than
// leaving the page waiting forever.
void run_guarded(const CommandEntry& entry, CommandCall& call) {
    try {
        entry.run(entry, call);
    } catch (...) {
        call.answer_error("command_work_failed:" + job_failure_text(next_task_id(), std::current_exception()));
    }
}

}  // namespace

// Outside the anonymous namespace: it is a member's type of CommandTable::Index,
// which has external linkage.
struct IndexedCommand {
    std::uint64_t head;  // the first eight bytes, compared as one word
    const CommandEntry* entry;
};

struct CommandTable::Index {
    std::vector<const CommandEntry*> all;
    std::array<std::vector<IndexedCommand>, kLongestName + 1> by_length;
};

CommandTable::CommandTable(std::span<const std::span<const CommandEntry>> families)
    : index_(std::make_unique<Index>()) {
    for (auto family : families) {
        for (const auto& entry : family) {
            const auto n = entry.name.size();
            if (n < kShortestName || n > kLongestName) {
                std::fprintf(stderr, "command name of unsupported length: %.*s\n", static_cast<int>(n),
                             entry.name.data());
                std::abort();
            }
            index_->all.push_back(&entry);
            index_->by_length[n].push_back(IndexedCommand{head_of(entry.name), &entry});
        }
    }
}

CommandTable::CommandTable(CommandTable&&) noexcept = default;
CommandTable::~CommandTable() = default;

std::span<const CommandEntry* const> CommandTable::all() const { return index_->all; }

namespace {

// Set once; read without a lock afterwards.
std::atomic<const CommandTable*> g_program_table{nullptr};

}  // namespace

bool install_command_table(std::span<const std::span<const CommandEntry>> families) {
    // The table lives for the rest of the process: bodies may still be
    // answering on pool threads while the process ends.
    auto* table = new CommandTable(families);
    const CommandTable* expected = nullptr;
    if (g_program_table.compare_exchange_strong(expected, table)) return true;
    delete table;
    return false;
}

const CommandTable& command_table() {
    if (const CommandTable* table = g_program_table.load(std::memory_order_acquire)) return *table;
    static const CommandTable empty{std::span<const std::span<const CommandEntry>>{}};
    return empty;
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    const std::size_t n = name.size();
    if (n < kShortestName || n > kLongestName) return nullptr;
    const std::uint64_t head = head_of(name);
    for (const auto& candidate : index_->by_length[n]) {
        if (candidate.head == head &&
            std::memcmp(candidate.entry->name.data() + kShortestName, name.data() + kShortestName,
                        n - kShortestName) == 0)
            return candidate.entry;
    }
    return nullptr;
}

bool CommandTable::dispatch(CommandCall call) const {
    const CommandEntry* entry = find(call.name);
    if (!entry) return false;
    if (entry->kind == CommandKind::sync) {
        run_guarded(*entry, call);
        return true;
    }
    // Nothing is decoded before the task runs. The call is held apart from
    // the task so that it can still be answered when no thread can run it.
    auto held = std::make_shared<CommandCall>(std::move(call));
    ElasticPool::Task task = [entry, held] { run_guarded(*entry, *held); };
    if (auto posted = command_pool().post(task); !posted) held->answer_error("command_work_failed:" + posted.error());
    return true;
}

std::string unknown_command_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace zembrook::ipc
