#include "engines/engine_rows.hpp"

#include <atomic>
#include <mutex>
#include <set>

#include "base/utf8.hpp"
#include "codec/record.hpp"
#include "engines/discovery.hpp"
#include "engines/engine_list.hpp"
#include "state/local_db.hpp"
#include "state/settings.hpp"

namespace zembrook::engines {
namespace fs = std::filesystem;
namespace {

// Serialises every read-change-write of the three engine rows in this
// process; the transaction keeps other processes' writes out between the
// read and the write.
std::mutex& engine_rows_lock() {
    static std::mutex lock;
    return lock;
}

// The database's own text, without the store's prefix.
std::string database_detail(std::string_view error) {
    if (error.starts_with(sql::kDatabaseFailed)) error.remove_prefix(sql::kDatabaseFailed.size());
    return std::string(error);
}

// An update of the rows: the lock, then an immediate transaction, committed
// only when `change` succeeds.
template <class F>
auto update_rows(sql::Connection& db, F change) -> decltype(change()) {
    std::lock_guard guard(engine_rows_lock());
    auto transaction = sql::Transaction::begin(db, sql::TransactionKind::Immediate);
    if (!transaction) return fail("godot_engines_unwritable:" + database_detail(transaction.error()));
    auto result = change();
    if (!result) return result;
    if (auto committed = transaction->commit(); !committed)
        return fail("godot_engines_unwritable:" + database_detail(committed.error()));
    return result;
}

Result<std::optional<std::string>> read_row(sql::Connection& db, std::string_view key) {
    auto value = read_setting(db, key);
    if (!value) return fail("godot_engines_unreadable:" + database_detail(value.error()));
    return *value;
}

Status write_row(sql::Connection& db, std::string_view key, std::string_view value) {
    auto written = write_setting_value(db, key, value);
    if (!written) return fail("godot_engines_unwritable:" + database_detail(written.error()));
    return {};
}

// The slots: filled once, read without a lock afterwards (std::call_once
// orders the fill before every read that sees it filled).
struct Slot {
    std::once_flag once;
    std::atomic<bool> filled{false};
    fs::path value;

    void fill(const fs::path& path) {
        std::call_once(once, [&] {
            value = path;
            filled.store(true, std::memory_order_release);
        });
    }
    std::optional<fs::path> read() const {
        if (!filled.load(std::memory_order_acquire)) return std::nullopt;
        return value;
    }
};
Slot& database_slot() {
    static Slot slot;
    return slot;
}
Slot& resources_slot() {
    static Slot slot;
    return slot;
}

std::optional<sql::Connection> open_recorded_database() {
    auto path = recorded_local_database_path();
    if (!path) return std::nullopt;
    auto db = open_local_state_db(*path);
    if (!db) return std::nullopt;
    return std::move(*db);
}

}  // namespace

std::string engine_path_text(const fs::path& path) { return utf8_lossy(path.native()); }

std::string godot_engine_key(const fs::path& path) {
    // A path holding a NUL byte names no file; the system would read only
    // its part before the NUL, so it is never resolved.
    if (path.native().find('\0') != std::string::npos) return engine_path_text(path);
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return engine_path_text(ec ? path : canonical);
}

Result<std::int64_t> write_setting_value(sql::Connection& db, std::string_view key, std::string_view value) {
    return sql::execute(db, setting_statements::kWrite, key, value);
}

Result<std::vector<std::string>> read_engine_path_list(sql::Connection& db, std::string_view key) {
    auto row = TRY(read_row(db, key));
    if (!row) return std::vector<std::string>{};
    auto list = codec::read<std::vector<std::string>>(*row);
    return list ? std::move(*list) : std::vector<std::string>{};
}

Result<std::map<std::string, std::string>> read_godot_engine_choices(sql::Connection& db) {
    auto row = TRY(read_row(db, setting_keys::kGodotEngineChoices));
    if (!row) return std::map<std::string, std::string>{};
    auto choices = codec::read<std::map<std::string, std::string>>(*row);
    return choices ? std::move(*choices) : std::map<std::string, std::string>{};
}

Status write_engine_path_list(sql::Connection& db, std::string_view key, const std::vector<std::string>& paths) {
    return write_row(db, key, codec::write(paths));
}

std::optional<std::string> find_godot_engine_choice(sql::Connection& db, const fs::path& folder) {
    auto choices = read_godot_engine_choices(db);
    if (!choices) return std::nullopt;
    auto it = choices->find(godot_engine_key(folder));
    if (it == choices->end()) return std::nullopt;
    return it->second;
}

Status remember_located_engine(sql::Connection& db, const fs::path& executable) {
    const std::string text = engine_path_text(executable);
    const std::string key = godot_engine_key(executable);
    return update_rows(db, [&]() -> Status {
        auto located = TRY(read_engine_path_list(db, setting_keys::kGodotEnginesLocated));
        bool known = false;
        for (const auto& entry : located) known = known || godot_engine_key(entry) == key;
        if (!known) {
            located.push_back(text);
            TRY_STATUS(write_engine_path_list(db, setting_keys::kGodotEnginesLocated, located));
        }
        auto hidden = TRY(read_engine_path_list(db, setting_keys::kGodotEnginesHidden));
        std::erase_if(hidden, [&](const std::string& entry) { return godot_engine_key(entry) == key; });
        return write_engine_path_list(db, setting_keys::kGodotEnginesHidden, hidden);
    });
}

Status forget_engine_path(sql::Connection& db, std::string_view path) {
    const std::string key = godot_engine_key(fs::path(std::string(path)));
    return update_rows(db, [&]() -> Status {
        auto located = TRY(read_engine_path_list(db, setting_keys::kGodotEnginesLocated));
        std::erase_if(located, [&](const std::string& entry) { return godot_engine_key(entry) == key; });
        TRY_STATUS(write_engine_path_list(db, setting_keys::kGodotEnginesLocated, located));
        auto hidden = TRY(read_engine_path_list(db, setting_keys::kGodotEnginesHidden));
        for (const auto& entry : hidden)
            if (godot_engine_key(entry) == key) return {};
        hidden.emplace_back(path);
        return write_engine_path_list(db, setting_keys::kGodotEnginesHidden, hidden);
    });
}

Result<std::optional<codec::GodotEngineEntry>> set_godot_engine_choice(sql::Connection& db, const fs::path& folder,
                                                                       std::optional<std::string_view> engine) {
    // The engine is asked before the rows are locked: a read takes up to
    // 15 s and must not hold up other updates.
    std::optional<EngineVersionRead> read;
    if (engine) read = TRY(read_godot_version(fs::path(std::string(*engine))));
    const std::string project = godot_engine_key(folder);
    return update_rows(db, [&]() -> Result<std::optional<codec::GodotEngineEntry>> {
        auto choices = TRY(read_godot_engine_choices(db));
        if (read) choices[project] = engine_path_text(read->executable);
        else choices.erase(project);
        TRY_STATUS(write_row(db, setting_keys::kGodotEngineChoices, codec::write(choices)));
        if (!read) return std::optional<codec::GodotEngineEntry>{};
        return std::optional(make_godot_engine_entry(read->executable, read->version, "located", std::nullopt));
    });
}

void record_local_database_path(const fs::path& path) { database_slot().fill(path); }
void record_resources_folder(const fs::path& folder) { resources_slot().fill(folder); }
std::optional<fs::path> recorded_local_database_path() { return database_slot().read(); }
std::optional<fs::path> read_resources_folder() { return resources_slot().read(); }

std::optional<std::string> lookup_godot_engine_choice(const fs::path& folder) {
    auto db = open_recorded_database();
    if (!db) return std::nullopt;
    return find_godot_engine_choice(*db, folder);
}

std::optional<GodotVersion> read_project_godot_version(const fs::path& folder) {
    auto choice = lookup_godot_engine_choice(folder);
    if (!choice) return std::nullopt;
    auto read = read_godot_version(fs::path(*choice));
    if (!read) return std::nullopt;
    return read->version;
}

std::vector<std::string> chosen_godot_engine_paths() {
    auto db = open_recorded_database();
    if (!db) return {};
    auto choices = read_godot_engine_choices(*db);
    if (!choices) return {};
    std::set<std::string> distinct;
    for (const auto& [project, engine] : *choices) distinct.insert(engine);
    return {distinct.begin(), distinct.end()};
}

std::vector<std::string> known_godot_engine_paths() {
    std::vector<std::string> located, hidden;
    if (auto db = open_recorded_database()) {
        if (auto list = read_engine_path_list(*db, setting_keys::kGodotEnginesHidden)) hidden = std::move(*list);
        if (auto list = read_engine_path_list(*db, setting_keys::kGodotEnginesLocated)) located = std::move(*list);
    }
    std::set<std::string> hidden_keys, seen;
    for (const auto& entry : hidden) hidden_keys.insert(godot_engine_key(entry));
    std::vector<std::string> out;
    auto add = [&](const fs::path& path, std::string text) {
        if (seen.insert(godot_engine_key(path)).second) out.push_back(std::move(text));
    };
    for (const auto& entry : located) add(entry, entry);
    for (const auto& entry : chosen_godot_engine_paths()) add(entry, entry);
    for (const auto& candidate : find_godot_engines()) {
        if (hidden_keys.contains(godot_engine_key(candidate.path))) continue;
        add(candidate.path, engine_path_text(candidate.path));
    }
    return out;
}

ProjectGodotVersion resolve_project_godot_version(const fs::path& folder) {
    if (auto version = read_project_godot_version(folder)) {
        return {godot_version_series(*version), format_godot_version(*version), version->major, version->minor,
                version->patch, true};
    }
    // The built-in text is a constant that parses.
    const auto builtin = *parse_godot_version(kBuiltInGodotVersion);
    std::string label = std::to_string(builtin.major) + "." + std::to_string(builtin.minor) + "." +
                        std::to_string(builtin.patch);
    return {godot_version_series(builtin), label, builtin.major, builtin.minor, builtin.patch, false};
}

}  // namespace zembrook::engines
