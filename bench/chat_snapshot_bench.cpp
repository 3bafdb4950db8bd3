// The steady poll of the chat screen: an app snapshot with `messagesAfter`
// at the last message, over 500 chats and an active chat of 5,000 messages,
// beside a bare sqlite3_open_v2 that steps the chat-list and message-page
// statements on the same file. Run in Release (make bench):
//   build/bench/bench/chat_snapshot_bench
// The program's poll should stay within 3 times the bare one. Each chat has
// a real game folder, so the poll's renumber pass runs inside it as it does
// on a person's machine (in full on the first poll, then only after a mount
// or a change of the chat list). The whole transcript read and one full
// renumber pass (one lstat per chat) are listed too, for scale, and so is
// the poll with the active chat's folder read (its bind and the inspection
// of a small Godot 4 game), as a chat is opened.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "chats/app_snapshot.hpp"
#include "chats/chat_store.hpp"
#include "chats/renumber_heal.hpp"
#include "path_policy/fs_identity.hpp"
#include "state/local_db.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kChats = 500;
constexpr int kMessages = 5000;

struct Fixture {
    fs::path folder;
    fs::path db_path;
    std::string active_chat;
    std::string last_message;
};

void write_text(const fs::path& file, const std::string& text) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
        std::abort();
}

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

const Fixture& fixture() {
    static const Fixture made = [] {
        std::string pattern = (fs::temp_directory_path() / "zembrook-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        Fixture f{pattern, fs::path(pattern) / zembrook::kLocalStateFileName, "chat_0499", ""};
        auto db = zembrook::open_local_state_db(f.db_path);
        if (!db || !db->exec("BEGIN")) std::abort();
        for (int i = 0; i < kChats; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "chat_%04d", i);
            std::string at = "2025-01-01T00:" + two_digits(i / 60 % 60) + ":" + two_digits(i % 60) + "+00:00";
            fs::path game = fs::path(pattern) / "games" / id;
            fs::create_directories(game);
            struct stat st {};
            if (::stat(game.c_str(), &st) != 0) std::abort();
            if (!zembrook::sql::execute(*db,
                                        "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,"
                                        "updated_at) VALUES(?1,'A game',?2,?3,?4,?4)",
                                        std::string(id), game.string(),
                                        zembrook::format_file_identity_key(zembrook::unix_identity(st.st_dev, st.st_ino)),
                                        at))
                std::abort();
        }
        for (int i = 0; i < kMessages; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "msg_%05d", i);
            std::string at = "2025-02-01T" + two_digits(i / 3600) + ":" + two_digits(i / 60 % 60) + ":" +
                             two_digits(i % 60) + "+00:00";
            if (!zembrook::sql::execute(*db,
                                        "INSERT INTO messages(id,chat_id,role,content,created_at) VALUES(?1,?2,?3,?4,?5)",
                                        std::string(id), f.active_chat, i % 2 ? "assistant" : "user",
                                        std::string(400, 'x'), at))
                std::abort();
            f.last_message = id;
        }
        if (!db->exec("COMMIT")) std::abort();
        const fs::path active_game = fs::path(pattern) / "games" / f.active_chat;
        write_text(active_game / "project.godot",
                   "config_version=5\n\n[application]\n\nconfig/name=\"Bench\"\nrun/main_scene=\"res://main.tscn\"\n"
                   "config/features=PackedStringArray(\"4.7\", \"Forward Plus\")\n");
        write_text(active_game / "main.tscn", "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n");
        std::atexit([] { fs::remove_all(fixture().folder); });
        return f;
    }();
    return made;
}

void BM_ProgramSteadyPoll(benchmark::State& state) {
    const auto& f = fixture();
    zembrook::MessagesAfter after{f.last_message, {}};
    for (auto _ : state) {
        auto snapshot = zembrook::build_app_snapshot(f.db_path, f.folder, false, f.active_chat, after);
        if (!snapshot || snapshot->chats.size() != kChats || !snapshot->messages.empty())
            state.SkipWithError("snapshot failed");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ProgramSteadyPoll)->Unit(benchmark::kMicrosecond);

void BM_BareSteadyPoll(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(f.db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            state.SkipWithError("open failed");
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id,title,folder_path,folder_filesystem_identity,created_at,updated_at,"
                           "app_server_thread_id,project_identity,model_key,reasoning_effort,permission_mode FROM chats "
                           "ORDER BY updated_at DESC, id DESC",
                           -1, &list, nullptr);
        int chats = 0;
        while (sqlite3_step(list) == SQLITE_ROW) {
            for (int c = 0; c < 11; ++c) benchmark::DoNotOptimize(sqlite3_column_text(list, c));
            ++chats;
        }
        sqlite3_finalize(list);
        sqlite3_stmt* cursor = nullptr;
        sqlite3_prepare_v2(db, "SELECT created_at,id FROM messages WHERE id=?1 AND chat_id=?2", -1, &cursor, nullptr);
        sqlite3_bind_text(cursor, 1, f.last_message.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(cursor, 2, f.active_chat.c_str(), -1, SQLITE_STATIC);
        std::string at, id;
        if (sqlite3_step(cursor) == SQLITE_ROW) {
            at = reinterpret_cast<const char*>(sqlite3_column_text(cursor, 0));
            id = reinterpret_cast<const char*>(sqlite3_column_text(cursor, 1));
        }
        sqlite3_finalize(cursor);
        sqlite3_stmt* page = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id,chat_id,role,content,created_at,revision FROM messages WHERE chat_id=?1 AND "
                           "(created_at > ?2 OR (created_at = ?2 AND id > ?3)) ORDER BY created_at, id",
                           -1, &page, nullptr);
        sqlite3_bind_text(page, 1, f.active_chat.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(page, 2, at.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(page, 3, id.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(page) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(page, 3));
        sqlite3_finalize(page);
        sqlite3_close_v2(db);
        if (chats != kChats) state.SkipWithError("chat list short");
    }
}
BENCHMARK(BM_BareSteadyPoll)->Unit(benchmark::kMicrosecond);

void BM_ProgramWholeTranscript(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto snapshot = zembrook::build_app_snapshot(f.db_path, f.folder, false, f.active_chat, std::nullopt);
        if (!snapshot || snapshot->messages.size() != kMessages) state.SkipWithError("snapshot failed");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ProgramWholeTranscript)->Unit(benchmark::kMicrosecond);

void BM_ProgramPollWithFolderRead(benchmark::State& state) {
    const auto& f = fixture();
    zembrook::MessagesAfter after{f.last_message, {}};
    for (auto _ : state) {
        auto snapshot = zembrook::build_app_snapshot(f.db_path, f.folder, true, f.active_chat, after);
        if (!snapshot || snapshot->active_chat_playable != std::optional<bool>(true))
            state.SkipWithError("snapshot failed");
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ProgramPollWithFolderRead)->Unit(benchmark::kMicrosecond);

void BM_ProgramFullRenumberPass(benchmark::State& state) {
    const auto& f = fixture();
    auto db = zembrook::open_local_state_db(f.db_path);
    auto chats = db ? zembrook::list_chats(*db) : zembrook::Result<std::vector<zembrook::ChatRecord>>();
    if (!chats || chats->size() != kChats) {
        state.SkipWithError("chat list failed");
        return;
    }
    for (auto _ : state) {
        auto healed = zembrook::heal_renumbered_project_folders(f.db_path, f.folder, *chats);
        if (healed != 0) state.SkipWithError("nothing should heal");
    }
}
BENCHMARK(BM_ProgramFullRenumberPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
