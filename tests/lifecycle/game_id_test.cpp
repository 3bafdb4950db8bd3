#include <gtest/gtest.h>

#include "base/hashing.hpp"
#include "lifecycle/game_id.hpp"

namespace zembrook::lifecycle {
namespace {

TEST(GameId, IsTheFirstEightBytesOfTheIdentitysDigest) {
    auto id = derive_project_game_id(unix_identity(2049, 131));
    EXPECT_EQ(id, sha256_hex("zembrook-game:" + format_file_identity_key(unix_identity(2049, 131))).substr(0, 16));
    EXPECT_EQ(id, derive_project_game_id(unix_identity(2049, 131)));
    EXPECT_NE(id, derive_project_game_id(unix_identity(2049, 132)));
    EXPECT_NE(id, derive_project_game_id(unix_identity(2050, 131)));
}

}  // namespace
}  // namespace zembrook::lifecycle
