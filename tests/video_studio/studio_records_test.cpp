// What the video studio answers the page.

#include "video_studio/studio_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"

namespace zembrook {
namespace {

TEST(StudioRecords, KeepTheirKeysAndLeaveOutWhatIsAbsent) {
    EXPECT_EQ(codec::write(std::vector<AllowedFootage>{{"/v/a.mp4", 10}, {"/v/b.mp4", 0}}),
              R"([{"path":"/v/a.mp4","bytes":10},{"path":"/v/b.mp4","bytes":0}])");
    EXPECT_EQ(codec::write(std::vector<AllowedFootage>{}), "[]");
    EXPECT_EQ(codec::write(StudioVideo{"/v/old.mp4", "old.mp4", 3, -86400000}),
              R"({"path":"/v/old.mp4","name":"old.mp4","bytes":3,"modifiedUnixMs":-86400000})");
    // In the event the failure keeps its order; in a command answer built as
    // a value tree its keys stand in byte order.
    EXPECT_EQ(codec::write(VideoStudioFailure{"render", "x"}), R"({"step":"render","code":"x"})");
    EXPECT_EQ(codec::to_json(VideoStudioFailure{"render", "x"}).dump(), R"({"code":"x","step":"render"})");
    EXPECT_EQ(codec::write(VideoStudioFailure{"render", "x", "It stopped.", "disk"}),
              R"({"step":"render","code":"x","detail":"It stopped.","reason":"disk"})");
}

}  // namespace
}  // namespace zembrook
