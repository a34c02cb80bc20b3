// The state sequences every engine delivers for real media played by libmpv.

#include "playback/engines/flv_player.h"
#include "playback/engines/r_player.h"
#include "playback/engines/wm_player.h"
#include "playback/tests/engine_fixture.h"

namespace ferlio::test {
namespace {

struct EngineKind {
    const char *name;
    std::function<std::unique_ptr<TPlayer>(QWidget *)> make;
    std::vector<int> localFile; // a local file played to its end
    std::vector<int> httpFile;  // the same over HTTP
    bool stopPostsStopped;      // the Flash engine unloads its movie on Stop: nothing follows
    bool pauseOnLive;
};

void PrintTo(const EngineKind &kind, std::ostream *out)
{
    *out << kind.name;
}

const EngineKind kinds[] = {
    {"WMPlayer",
     [](QWidget *p) { return std::make_unique<TWMPlayer>(p); },
     {2, 9, 4, 7, 10, 5},
     {3, 2, 9, 4, 7, 10, 5},
     true,
     false},
    {"RPlayer",
     [](QWidget *p) { return std::make_unique<TRPlayer>(p); },
     {9, 4, 7, 10, 5},
     {9, 4, 7, 10, 5},
     true,
     false},
    {"FlvPlayer",
     [](QWidget *p) { return std::make_unique<TFlvPlayer>(p); },
     {2, 4, 7, 10, 5},
     {3, 4, 7, 10, 5},
     false,
     true},
};

class EngineStates : public EngineTest, public ::testing::WithParamInterface<EngineKind> {
protected:
    void start(const std::string &location)
    {
        attach(GetParam().make(panel_.get()));
        ASSERT_TRUE(engine_->IsAvailable());
        engine_->SetUrl(location);
    }
};

TEST_P(EngineStates, LocalWavAndMp3PlayToTheirEnd)
{
    start(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5)) << ::testing::PrintToString(states_);
    EXPECT_EQ(states_, GetParam().localFile);

    states_.clear();
    engine_->SetUrl(mediaFiles().mp3);
    ASSERT_TRUE(waitForLast(5)) << ::testing::PrintToString(states_);
    EXPECT_EQ(states_, GetParam().localFile);
    EXPECT_NEAR(engine_->Duration, 1100, 100); // MP3 frames pad the second
}

TEST_P(EngineStates, HttpFilesPlayToTheirEnd)
{
    for (const char *path : {"/tone.wav", "/song.mp3"}) {
        SCOPED_TRACE(path);
        states_.clear();
        if (!engine_)
            start(server_.url(path));
        else
            engine_->SetUrl(server_.url(path));
        ASSERT_TRUE(waitForLast(5)) << ::testing::PrintToString(states_);
        EXPECT_EQ(states_, GetParam().httpFile);
    }
}

TEST_P(EngineStates, BadLocationsEndInOneFailure)
{
    server_.on("/missing.mp3", HttpTestServer::status(404, "Not Found"));
    // An Adobe HDS manifest: no demuxer reads it.
    server_.on("/live.f4m", HttpTestServer::file("<?xml version=\"1.0\"?><manifest "
                                                 "xmlns=\"http://ns.adobe.com/f4m/1.0\"><id>live</id>"
                                                 "<media url=\"live\" bitrate=\"128\"/></manifest>",
                                                 "application/f4m+xml"));
    std::string garbageFile = mediaFiles().dir + "garbage.mp3";
    writeBytes(garbageFile, mediaFiles().garbage);
    const std::string locations[] = {
        server_.url("/missing.mp3"),
        server_.url("/page.html"),
        server_.url("/garbage"),
        garbageFile,
        "/nonexistent/folder/radio.mp3",
        "http://127.0.0.1:1/refused.mp3",
        // Schemes this stack has no protocol for.
        "pnm://127.0.0.1:1/live.ra",
        "rtmpe://127.0.0.1:1/app/live",
        server_.url("/live.f4m"),
    };
    attach(GetParam().make(panel_.get()));
    for (const auto &location : locations) {
        SCOPED_TRACE(location);
        states_.clear();
        engine_->SetUrl(location);
        ASSERT_TRUE(waitForState(99)) << ::testing::PrintToString(states_);
        settle(300);
        EXPECT_EQ(count(99), 1) << ::testing::PrintToString(states_);
        EXPECT_EQ(states_.back(), 99) << ::testing::PrintToString(states_);
        EXPECT_EQ(count(7), 0);
    }
}

TEST_P(EngineStates, EndlessIcyStreamPlaysLiveAndADropEndsIt)
{
    IcyStreamOptions icy;
    icy.mp3 = mediaFiles().plainMp3Bytes;
    icy.dropAfterBytes = 400000;
    ASSERT_FALSE(icy.mp3.empty());
    server_.on("/live", icyStream(icy));
    start(server_.url("/live"));
    ASSERT_TRUE(waitForState(7)) << ::testing::PrintToString(states_);
    EXPECT_LE(engine_->Duration, 0);
    EXPECT_GT(engine_->GetBitRate(), 0);
    if (!GetParam().pauseOnLive)
        EXPECT_FALSE(engine_->CanPause());
    // The server drops the stream: mpv reports its end, the engine a media end and a stop.
    ASSERT_TRUE(waitForLast(5, 30000)) << ::testing::PrintToString(states_);
    EXPECT_EQ(count(99), 0);
    std::vector<int> tail(states_.end() - 2, states_.end());
    EXPECT_EQ(tail, (std::vector<int> {10, 5}));
}

TEST_P(EngineStates, PauseResumeAndStop)
{
    platform::setExtraMediaOptions({{"ao", "null"}});
    start(mediaFiles().longWav);
    ASSERT_TRUE(waitForState(7)) << ::testing::PrintToString(states_);
    ASSERT_TRUE(waitFor([&] { return engine_->CanPause(); }));
    engine_->Pause();
    ASSERT_TRUE(waitForLast(6));
    engine_->Play();
    ASSERT_TRUE(waitForLast(7));
    EXPECT_EQ(engine_->Duration, 30000);
    engine_->Stop();
    if (GetParam().stopPostsStopped) {
        // The RealPlayer control closes its clip after the stop: 5 and then 10.
        ASSERT_TRUE(waitForState(5)) << ::testing::PrintToString(states_);
        settle(200);
        EXPECT_EQ(count(5), 1);
    } else {
        settle(300);
        EXPECT_EQ(states_.back(), 7);
    }
    EXPECT_EQ(count(99), 0);
}

TEST_P(EngineStates, NewLocationWhileOpeningReplacesItSilently)
{
    start(server_.url("/stalled.mp3"));
    settle(300);
    engine_->SetUrl(mediaFiles().wav);
    ASSERT_TRUE(waitForLast(5)) << ::testing::PrintToString(states_);
    settle(200);
    EXPECT_EQ(count(99), 0) << ::testing::PrintToString(states_);
    EXPECT_EQ(count(10), 1);
    EXPECT_EQ(count(5), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineStates, ::testing::ValuesIn(kinds),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferlio::test
