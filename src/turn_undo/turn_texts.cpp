#include "turn_undo/turn_texts.hpp"

#include "base/hashing.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/optional_read.hpp"
#include "path_policy/root_handle.hpp"
#include "base/utf8.hpp"

namespace zembrook {

using codec::required;
ZEMBROOK_RECORD(TurnChanges, required<&R::schema>("schema"), required<&R::turn>("turn"),
                required<&R::taken_at_unix_ms>("takenAtUnixMs"), required<&R::changes>("changes"));

namespace {

bool is_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The text of one version, or the reason it cannot be shown.
struct Loaded {
    std::optional<std::string> text;
    std::optional<std::string> reason;
};

Loaded load_version(const std::optional<ProjectRootHandle>& data, std::string_view chat_id,
                    const codec::FileVersion& version) {
    if (!version.kept) return {std::nullopt, "notKept"};
    if (version.bytes > kTurnTextLimit) return {std::nullopt, "tooLarge"};
    // A name that is not a digest cannot be a kept copy (and is no path).
    if (!data || !is_digest(version.sha256)) return {std::nullopt, "notKept"};
    auto bytes = read_rooted_file(*data, turn_undo_store_relative(chat_id) + "/blobs/" + version.sha256,
                                  kTurnTextLimit);
    if (!bytes) return {std::nullopt, "notKept"};
    if (bytes->find('\0') != std::string::npos || !is_valid_utf8(*bytes)) return {std::nullopt, "binary"};
    return {std::move(*bytes), std::nullopt};
}

std::optional<ProjectRootHandle> open_data_folder(const std::filesystem::path& data_folder) {
    auto handle = open_project_root(data_folder.string());
    if (!handle) return std::nullopt;
    return std::move(*handle);
}

}  // namespace

std::string turn_undo_key(std::string_view text) { return sha256_hex(text).substr(0, 32); }

std::string turn_undo_store_relative(std::string_view chat_id) { return "turn-undo/" + turn_undo_key(chat_id); }

std::string turn_changes_relative(std::string_view chat_id, std::string_view turn) {
    return turn_undo_store_relative(chat_id) + "/turns/" + turn_undo_key(turn) + ".json";
}

std::optional<TurnChanges> read_turn_changes(const std::filesystem::path& data_folder, std::string_view chat_id,
                                             std::string_view turn) {
    auto data = open_data_folder(data_folder);
    if (!data) return std::nullopt;
    auto text = read_rooted_file_optional(*data, turn_changes_relative(chat_id, turn), kTurnFileLimit);
    if (!text || !*text) return std::nullopt;
    auto record = codec::read<TurnChanges>(**text);
    if (!record || record->schema != kTurnUndoSchema) return std::nullopt;
    return std::move(*record);
}

TurnFileTexts load_turn_texts(const std::filesystem::path& data_folder, std::string_view chat_id,
                              const std::optional<codec::FileVersion>& before,
                              const std::optional<codec::FileVersion>& after) {
    auto data = open_data_folder(data_folder);
    TurnFileTexts texts;
    if (before) {
        auto loaded = load_version(data, chat_id, *before);
        if (loaded.reason) return {std::nullopt, std::nullopt, loaded.reason};
        texts.before = std::move(loaded.text);
    }
    if (after) {
        auto loaded = load_version(data, chat_id, *after);
        if (loaded.reason) return {std::nullopt, std::nullopt, loaded.reason};
        texts.after = std::move(loaded.text);
    }
    return texts;
}

Result<TurnFileTexts> read_turn_file_versions(const std::filesystem::path& data_folder, std::string_view chat_id,
                                              std::string_view turn, std::string_view path) {
    auto changes = read_turn_changes(data_folder, chat_id, turn);
    if (!changes) return fail("turn_files_not_recorded");
    for (const auto& change : changes->changes)
        if (change.path == path) return load_turn_texts(data_folder, chat_id, change.before, change.after);
    return fail("turn_file_not_changed");
}

}  // namespace zembrook
