// The video window's sources, locations and engine choice.

#include "video/ferlio_video.h"
#include "video/tests/fake_video_host.h"

#include <gtest/gtest.h>

namespace ferlio::test {
namespace {

TEST(StripNoVideo, TagsGoAndTheQueryStays)
{
    struct Case {
        const char *location, *stripped;
    } cases[] = {
        {"http://a/s?novideo&x=1", "http://a/s?x=1"},
        {"http://a/s?x=1&novideo", "http://a/s?x=1"},
        {"http://a/s?novideo", "http://a/s"},
        {"http://a/s?x=1", "http://a/s?x=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(StripNoVideo(c.location), c.stripped);
    }
}

TEST(FerlioVideo, CreatedHiddenWithoutEngine)
{
    FakeVideoHost host;
    TfrmFerlioVideo video(host);
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(video.Engine(), nullptr);
    EXPECT_EQ(video.CurrentPlayState(), 0);
    EXPECT_EQ(video.GetCurUrlText(), "");
}

} // namespace
} // namespace ferlio::test
