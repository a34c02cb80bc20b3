// The controller's sources, locations and engine choice, and the window it lends a panel from.

#include "video/ferlio_video.h"
#include "video/tests/fake_video_host.h"

#include <gtest/gtest.h>

namespace ferlio::test {
namespace {

TEST(StripNoVideo, TagsGoAndTheQueryStays)
{
    // The tag is tried first, last and alone. Its separator goes with it: a leading tag keeps the
    // "?" for x=1, while a lone tag takes the "?" away too.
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
    TPlayback playback(host);
    TfrmFerlioVideo video(host, playback);
    EXPECT_FALSE(video.isVisible());
    // Building the window must not start an engine; state 0 and an empty location are what the
    // controller reports before anything is played.
    EXPECT_EQ(playback.Engine(), nullptr);
    EXPECT_EQ(playback.CurrentPlayState(), 0);
    EXPECT_EQ(playback.GetCurUrlText(), "");
}

} // namespace
} // namespace ferlio::test
