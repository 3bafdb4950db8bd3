#include "engines/api_index.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/os_error.hpp"
#include "base/own_files.hpp"
#include "base/utf8.hpp"
#include "engines/api_entries.hpp"
#include "path_policy/root_handle.hpp"
#include "process/godot_jobs.hpp"
#include "state/time_and_ids.hpp"

namespace zembrook::engines {
namespace {

namespace fs = std::filesystem;

const Json kNullIndexValue;

const Json& index_field(const Json& value, std::string_view key) {
    const Json* found = value.find(key);
    return found != nullptr ? *found : kNullIndexValue;
}

const Json::Array kNoItems;
const Json::Array& items(const Json& value, std::string_view key) {
    const Json::Array* list = index_field(value, key).as_array();
    return list != nullptr ? *list : kNoItems;
}

std::string text_or_empty(const Json& value) {
    const std::string* text = value.as_string();
    return text != nullptr ? *text : std::string();
}

// The lists a class entry keeps, in the order find walks them.
constexpr std::string_view kMemberLists[] = {"methods", "properties", "signals", "enums"};

std::string class_kind(const Json& entry) {
    const std::string* api = index_field(entry, "api").as_string();
    return api != nullptr && *api == "editor" ? "editor" : "engine";
}

// A chain of "inherits" never walks further than the index has classes, so
// a dump whose classes inherit in a circle still ends.
Json::Array ancestor_chain(const Json::Object& classes, const Json& entry) {
    Json::Array chain;
    const Json* current = &index_field(entry, "inherits");
    while (const std::string* name = current->as_string()) {
        if (chain.size() > classes.size()) break;
        chain.emplace_back(*name);
        auto next = classes.find(*name);
        if (next == classes.end()) break;
        current = &index_field(next->second, "inherits");
    }
    return chain;
}

// The online class reference's branch: the version's major and minor
// numbers ("4.4" for 4.4.1 and for 4.4-beta2).
std::string docs_branch(std::string_view version) {
    auto first_dot = version.find('.');
    if (first_dot == std::string_view::npos) return std::string(version);
    std::size_t end = first_dot + 1;
    while (end < version.size() && is_ascii_digit(static_cast<char32_t>(version[end]))) ++end;
    return std::string(version.substr(0, end));
}

std::string docs_text(const Json& entry, const std::string& class_name, std::string_view version) {
    std::string text(trim_whitespace(text_or_empty(index_field(entry, "docs"))));
    text += " https://docs.godotengine.org/en/" + docs_branch(version) + "/classes/class_" + ascii_lower(class_name) +
            ".html";
    return std::string(trim_whitespace(text));
}

std::string param_text(const Json& params, std::string_view key) {
    return std::string(trim_whitespace(text_or_empty(index_field(params, key))));
}

const Json* find_member(const Json& entry, const std::string& member, Json& constant) {
    for (std::string_view list : kMemberLists) {
        for (const Json& item : items(entry, list)) {
            const std::string* name = index_field(item, "name").as_string();
            if (name != nullptr && *name == member) return &item;
        }
    }
    if (const Json* value = index_field(entry, "constants").find(member)) {
        Json::Object out;
        out.emplace("kind", "constant");
        out.emplace("name", member);
        out.emplace("value", *value);
        constant = Json(std::move(out));
        return &constant;
    }
    return nullptr;
}

// ---- the two caches ----------------------------------------------------------

struct IndexMemoEntry {
    EngineFileKey key;
    std::shared_ptr<const Json> index;
};

// Guards the list of indexes built in this process; held only to search or
// append, never while hashing, dumping or reading files.
std::mutex g_index_memo_lock;
std::vector<IndexMemoEntry> g_index_memo;

std::shared_ptr<const Json> index_memo_lookup(const EngineFileKey& key) {
    std::lock_guard lock(g_index_memo_lock);
    for (const auto& entry : g_index_memo)
        if (entry.key == key) return entry.index;
    return nullptr;
}

void memo_append(EngineFileKey key, std::shared_ptr<const Json> index) {
    std::lock_guard lock(g_index_memo_lock);
    g_index_memo.push_back({std::move(key), std::move(index)});
}

bool usable_index(const Json& index) { return index_field(index, "classes").is_object(); }

Result<std::shared_ptr<const Json>> obtain_index(const ReadGodotEngine& engine, const EngineWorkFolders& folders) {
    const fs::path& executable = engine.engine.executable;
    auto key = read_engine_file_key(executable);
    if (!key) return std::unexpected("engine_api_unreadable:" + key.error());
    if (auto cached = index_memo_lookup(*key)) return cached;

    if (!folders.data) return std::unexpected(std::string("engine_api_unavailable: the app's data folder is not known yet."));
    const fs::path cache_folder = *folders.data / "engine-probe";
    if (auto made = create_own_folder(cache_folder); !made)
        return std::unexpected("engine_api_unwritten:" + std::string(own_file_error_reason(made.error())));
    auto digest = hash_engine_executable(executable);
    if (!digest) return std::unexpected("engine_api_unreadable:" + digest.error());

    const fs::path cache_file = cache_folder / (*digest + "-classes.json");
    std::shared_ptr<const Json> index;
    if (auto stored = read_own_file(cache_file, kMaxApiDumpBytes); stored && *stored) {
        if (auto parsed = Json::parse(**stored); parsed && usable_index(*parsed))
            index = std::make_shared<const Json>(std::move(*parsed));
    }
    if (!index) {
        const fs::path work = cache_folder / ("api-" + digest->substr(0, 12) + "-" + new_uuid_v4_simple());
        auto dump = run_engine_api_dump(engine.engine, work);
        std::error_code ignored;
        fs::remove_all(work, ignored);
        if (!dump) return std::unexpected(dump.error());
        auto built = std::make_shared<const Json>(build_engine_api_index(*dump, engine.version));
        if (auto written = write_own_file(cache_file, built->dump()); !written)
            return std::unexpected("engine_api_unwritten:" + std::string(own_file_error_reason(written.error())));
        index = std::move(built);
    }
    memo_append(std::move(*key), index);
    return index;
}

}  // namespace

Json build_engine_api_index(const Json& dump, std::string_view version) {
    Json::Object classes;
    for (const Json& item : items(dump, "classes")) {
        const std::string* name = index_field(item, "name").as_string();
        if (name == nullptr) continue;
        Json::Array properties, signals, enums;
        for (const Json& p : items(item, "properties")) properties.push_back(property_entry(p));
        for (const Json& s : items(item, "signals")) signals.push_back(signal_entry(s));
        for (const Json& e : items(item, "enums")) enums.push_back(enum_entry(e));
        Json::Object constants;
        for (const Json& c : items(item, "constants"))
            if (const std::string* constant = index_field(c, "name").as_string())
                constants.insert_or_assign(*constant, index_field(c, "value"));
        Json::Object entry;
        entry.emplace("inherits", index_field(item, "inherits"));
        entry.emplace("api", index_field(item, "api_type"));
        entry.emplace("properties", std::move(properties));
        entry.emplace("methods", method_entries(items(item, "methods")));
        entry.emplace("signals", std::move(signals));
        entry.emplace("enums", std::move(enums));
        entry.emplace("constants", std::move(constants));
        entry.emplace("docs", index_field(item, "brief_description"));
        classes.insert_or_assign(*name, Json(std::move(entry)));
    }
    Json::Object index;
    index.emplace("godot", std::string(version));
    index.emplace("classes", std::move(classes));
    return Json(std::move(index));
}

Result<Json> find_in_engine_api_index(const Json& index, const Json& params) {
    const std::string query = param_text(params, "query");
    const std::string needle = ascii_lower(query);
    if (needle.size() < 2) return std::unexpected(std::string("bad_request: query needs two characters or more."));

    struct Match {
        int rank;
        Json value;
    };
    std::vector<Match> matches;
    const Json::Object* classes = index_field(index, "classes").as_object();
    if (classes != nullptr) {
        for (const auto& [name, entry] : *classes) {
            const std::string lower = ascii_lower(name);
            if (lower.find(needle) != std::string::npos) {
                Json::Object match;
                match.emplace("class", name);
                match.emplace("kind", class_kind(entry));
                matches.push_back({lower == needle ? 0 : 1, Json(std::move(match))});
            }
            for (std::string_view list : kMemberLists) {
                for (const Json& item : items(entry, list)) {
                    const std::string* member = index_field(item, "name").as_string();
                    if (member == nullptr) continue;
                    const std::string member_lower = ascii_lower(*member);
                    if (member_lower.find(needle) == std::string::npos) continue;
                    Json::Object match;
                    match.emplace("class", name);
                    match.emplace("member", *member);
                    match.emplace("kind", index_field(item, "kind"));
                    matches.push_back({member_lower == needle ? 2 : 3, Json(std::move(match))});
                }
            }
        }
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.rank < b.rank; });
    Json::Array first;
    for (std::size_t i = 0; i < matches.size() && i < 50; ++i) first.push_back(std::move(matches[i].value));

    Json::Object answer;
    answer.emplace("query", query);
    answer.emplace("matches", std::move(first));
    answer.emplace("total", static_cast<std::uint64_t>(matches.size()));
    answer.emplace("godot", text_or_empty(index_field(index, "godot")));
    answer.emplace("fromDisk", true);
    return Json(std::move(answer));
}

Result<Json> describe_in_engine_api_index(const Json& index, const Json& params) {
    const std::string version = text_or_empty(index_field(index, "godot"));
    const std::string name = param_text(params, "name");
    const std::string member = param_text(params, "member");
    static const Json::Object kNoClasses;
    const Json::Object* found_classes = index_field(index, "classes").as_object();
    const Json::Object& classes = found_classes != nullptr ? *found_classes : kNoClasses;
    auto it = classes.find(name);
    if (it == classes.end()) {
        return std::unexpected("not_found: Godot " + version + " has no class named " + name + ". zembrook_class {\"query\": " +
                               Json(name).dump() + "} searches the names.");
    }
    const Json& entry = it->second;
    Json::Array chain = ancestor_chain(classes, entry);

    Json::Object answer;
    answer.emplace("class", name);
    answer.emplace("kind", class_kind(entry));
    answer.emplace("docs", docs_text(entry, name, version));
    answer.emplace("fromDisk", true);
    if (member.empty()) {
        for (std::string_view list : kMemberLists) answer.emplace(list, index_field(entry, list));
        answer.emplace("constants", index_field(entry, "constants"));
        answer.emplace("inherits", std::move(chain));
        return Json(std::move(answer));
    }
    Json constant;
    const Json* hit = find_member(entry, member, constant);
    Json from;
    for (std::size_t i = 0; hit == nullptr && i < chain.size(); ++i) {
        auto ancestor = classes.find(*chain[i].as_string());
        if (ancestor == classes.end()) continue;
        hit = find_member(ancestor->second, member, constant);
        if (hit != nullptr) from = chain[i];
    }
    if (hit == nullptr)
        return std::unexpected("not_found: " + name + " has no member named " + member + " in Godot " + version +
                               ", on it or a class it extends.");
    answer.emplace("member", *hit);
    answer.emplace("member_from", std::move(from));
    answer.emplace("inherits", std::move(chain));
    return Json(std::move(answer));
}

Result<Json> run_engine_api_dump(const process::EngineExpectation& engine, const fs::path& work_folder) {
    if (auto made = create_own_folder(work_folder); !made)
        return std::unexpected("engine_api_unwritten:" + std::string(own_file_error_reason(made.error())));
    auto root = TRY(open_project_root(work_folder.string()));
    auto job = process::engine_api_dump_job(engine, root.fd.get());
    const fs::path profile = work_folder / "profile";
    job.command.set_env("HOME", profile.string());
    job.command.set_env("APPDATA", (profile / "Roaming").string());
    job.command.set_env("LOCALAPPDATA", (profile / "Local").string());
    // Only the document is read: neither the exit status nor the output.
    TRY(process::run_supervised_godot_job(std::move(job)));

    auto bytes = read_own_file(work_folder / "extension_api.json", kMaxApiDumpBytes);
    if (!bytes && own_file_error_reason(bytes.error()) == "own_file_too_large")
        return std::unexpected(std::string("engine_api_unreadable: the engine's extension_api.json is over 256 MiB."));
    if (!bytes || !*bytes) return std::unexpected(std::string("engine_api_unavailable: the engine wrote no extension_api.json."));
    auto parsed = Json::parse(**bytes);
    if (!parsed) return std::unexpected("engine_api_unreadable:" + parsed.error());
    return std::move(*parsed);
}

Result<Json> answer_engine_class_request(const ReadGodotEngine& engine, const EngineWorkFolders& folders,
                                         std::string_view method, const Json& params) {
    if (engine.major < 4)
        return std::unexpected("engine_api_unavailable: Godot " + engine.version +
                               " has no API dump; its class reference is not answered here.");
    auto index = TRY(obtain_index(engine, folders));
    if (!usable_index(*index)) return std::unexpected(std::string("engine_api_unreadable: the index has no classes."));
    if (method == "editor.class.find") return find_in_engine_api_index(*index, params);
    return describe_in_engine_api_index(*index, params);
}

}  // namespace zembrook::engines
