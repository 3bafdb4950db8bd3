#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "chats/chat_folder.hpp"
#include "path_policy/fs_identity.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook {
namespace {

namespace fs = std::filesystem;

std::string folder_identity_key(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "unix-v1:0:0";
    return format_file_identity_key(unix_identity(st.st_dev, st.st_ino));
}

// A real database holding one chat bound to a real folder; each case then
// changes the folder on disk before the check.
TEST(VerifyChatFolder, AnswersTheBoundFolderOrSaysWhyNot) {
    enum class Disk { kept, removed, replaced };
    struct Case {
        const char* name;
        const char* chat_id;
        Disk disk;
        const char* error_prefix;  // nullptr: the folder is answered
    };
    const Case cases[] = {
        {"bound folder", "c1", Disk::kept, nullptr},
        {"unknown chat", "nope", Disk::kept, "chat_not_found"},
        {"folder removed", "c1", Disk::removed, "project_folder_missing:"},
        {"folder replaced", "c1", Disk::replaced, "project_root_identity_changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto game = dir / "game";
        fs::create_directory(game);
        auto db = open_local_state_db(dir / "local.sqlite3").value();
        ASSERT_TRUE(sql::execute(db,
                                 "INSERT INTO chats(id, title, folder_path, folder_filesystem_identity, created_at, "
                                 "updated_at) VALUES('c1', 't', ?1, ?2, '2024-01-01T00:00:00Z', "
                                 "'2024-01-01T00:00:00Z')",
                                 game.string(), folder_identity_key(game))
                        .has_value());
        if (c.disk == Disk::removed) fs::remove(game);
        if (c.disk == Disk::replaced) {
            // The old folder stays, moved aside, so the new one cannot get its inode.
            fs::rename(game, dir / "old-game");
            fs::create_directory(game);
        }
        auto answer = verify_chat_folder(db, c.chat_id);
        if (c.error_prefix == nullptr) {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            EXPECT_EQ(*answer, game.string());
        } else {
            ASSERT_FALSE(answer.has_value()) << *answer;
            EXPECT_TRUE(answer.error().starts_with(c.error_prefix)) << answer.error();
        }
    }
}

}  // namespace
}  // namespace zembrook
