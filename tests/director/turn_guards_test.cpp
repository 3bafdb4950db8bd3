// Work on a game waits while a turn runs in any chat of that game, known by
// the folder's identity; turns of other games do not count.

#include <gtest/gtest.h>

#include "director/turn_guards.hpp"
#include "state/local_db.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::director {
namespace {

const std::string kRefusal =
    "version_control_turn_running:Wait for the turn running on this game to finish, then try again.";

TEST(TurnGuards, ATurnInAnyChatOfTheGameHoldsItsWork) {
    test::TempDir dir;
    auto db_path = dir / "local-state-v1.sqlite3";
    {
        auto db = open_local_state_db(db_path);
        ASSERT_TRUE(db) << db.error();
        auto game = format_file_identity_key(unix_identity(1, 100));
        auto other = format_file_identity_key(unix_identity(1, 200));
        std::string sql =
            "INSERT INTO chats(id,title,folder_path,folder_filesystem_identity,created_at,updated_at) VALUES"
            "('a','A','/games/one','" + game + "','1','1'),('b','B','/moved/one','" + game + "','1','2'),"
            "('c','C','/games/one','" + other + "','1','3')";
        ASSERT_TRUE(db->exec(sql));
    }
    RunningTurns turns;
    auto game = unix_identity(1, 100);
    EXPECT_TRUE(ensure_no_turn_running_on_game(db_path, turns, game));
    // A turn in a chat of another game, though at the same path.
    turns.started("c", "op-c");
    EXPECT_TRUE(ensure_no_turn_running_on_game(db_path, turns, game));
    // Letter case counts.
    turns.started("B", "op-B");
    EXPECT_TRUE(ensure_no_turn_running_on_game(db_path, turns, game));
    // A chat of this game, reached through another path.
    turns.started("b", "op-b");
    auto refused = ensure_no_turn_running_on_game(db_path, turns, game);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kRefusal);
}

}  // namespace
}  // namespace zembrook::director
