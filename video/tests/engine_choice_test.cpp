// Which engine a location gets, when an engine is kept or replaced, and starts that a newer
// command overtakes.

#include "playback/engines/flv_player.h"
#include "playback/engines/r_player.h"
#include "playback/engines/web_player.h"
#include "playback/engines/wm_player.h"
#include "video/tests/video_fixture.h"

#include <QPointer>
#include <QTimer>

namespace ferlio::test {
namespace {

using EngineChoiceTest = VideoTest;

enum class Kind { WindowsMedia, RealPlayer, Flash, WebPage };

// Whatever is none of the three other types counts as Windows Media. That includes a null pointer,
// so callers check for an engine first.
Kind kindOf(TPlayer *engine)
{
    if (dynamic_cast<TRPlayer *>(engine))
        return Kind::RealPlayer;
    if (dynamic_cast<TFlvPlayer *>(engine))
        return Kind::Flash;
    if (dynamic_cast<TWebPlayer *>(engine))
        return Kind::WebPage;
    return Kind::WindowsMedia;
}

// Pairs an engine code and a location with the engine they must lead to. Codes '1', '2' and '3'
// name the engine directly and '0' leaves the choice to the location. A stream with a page gets
// '4', '5' or '6' for a RealPlayer, Windows Media or unknown stream, except that Flash stays
// Flash.
TEST_F(EngineChoiceTest, EngineCodeAndLocationChooseTheEngine)
{
    const std::string page = url("/page.html");
    const std::string localClip = appDir() + "clip.xyz";
    writeBytes(localClip, "not media");
    struct Case {
        const char *name;
        std::string location;
        char code;
        Kind kind;
        char engineFormat;
        std::string stream, pageUrl;
        bool videoAllowed;
    } cases[] = {
        {"Windows Media by code", url("/a.mp3"), '2', Kind::WindowsMedia, '2', url("/a.mp3"), "", true},
        {"RealPlayer by code", url("/a.rm"), '1', Kind::RealPlayer, '1', url("/a.rm"), "", true},
        {"Flash by code", url("/a.flv"), '3', Kind::Flash, '3', url("/a.flv"), "", true},
        {"automatic Windows Media", url("/a.wma"), '0', Kind::WindowsMedia, '2', url("/a.wma"), "", true},
        {"automatic RealPlayer", "rtsp://127.0.0.1:1/a", '0', Kind::RealPlayer, '1', "rtsp://127.0.0.1:1/a",
         "", true},
        {"RealPlayer stream in a page", url("/a.rm") + "->" + page, '1', Kind::WebPage, '4', url("/a.rm"),
         page, true},
        {"automatic stream in a page", url("/a.rm") + "->" + page, '0', Kind::WebPage, '4', url("/a.rm"),
         page, true},
        {"Windows Media stream in a page", url("/a.mp3") + "->" + page, '2', Kind::WebPage, '5',
         url("/a.mp3"), page, true},
        {"unknown stream in a page", url("/a") + "->" + page, '0', Kind::WebPage, '6', url("/a"), page, true},
        {"Flash keeps its engine with a page", url("/a.flv") + "->" + page, '3', Kind::Flash, '3',
         url("/a.flv"), "", true},
        {"unclassifiable remote location", url("/radio"), '0', Kind::WebPage, '6', url("/radio"),
         url("/radio"), true},
        {"unclassifiable local file", localClip, '0', Kind::WindowsMedia, '0', localClip, "", true},
        {"novideo followed by a query", url("/a.wmv?novideo&x=1"), '2', Kind::WindowsMedia, '2',
         url("/a.wmv?x=1"), "", false},
        {"novideo at the end", url("/a.wmv?x=1&novideo"), '2', Kind::WindowsMedia, '2', url("/a.wmv?x=1"), "",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one controller, so each also starts from the engine the case before left
        // behind.
        playback_->PlayUrls(c.location, "Station", c.code);
        ASSERT_NE(playback_->Engine(), nullptr);
        EXPECT_EQ(kindOf(playback_->Engine()), c.kind);
        EXPECT_EQ(playback_->State().EngineFormat, c.engineFormat);
        // The engine receives the bare stream: the page part is split off, and the novideo mark is
        // cut out with its separator, so "?novideo&x=1" becomes "?x=1".
        EXPECT_EQ(playback_->Engine()->Url, c.stream);
        EXPECT_EQ(playback_->IsVideoAllowed(), c.videoAllowed);
        // Allowed and wanted differ for Flash: the location permits a picture, yet the controller
        // does not ask for one.
        EXPECT_EQ(playback_->IsVideoWanted(), c.videoAllowed && c.kind != Kind::Flash);
        if (auto *web = dynamic_cast<TWebPlayer *>(playback_->Engine())) {
            EXPECT_EQ(web->PageUrl, c.pageUrl);
            EXPECT_EQ(web->PageFormat, c.engineFormat);
        }
        EXPECT_TRUE(playback_->tmrCheck->isActive());
        EXPECT_EQ(host_.radioName, "Station");
    }
}

TEST_F(EngineChoiceTest, SameCodeKeepsTheEngineAndAnotherCodeReplacesItLater)
{
    playback_->PlayUrls(url("/a.mp3"), "", '2');
    // A QPointer turns null when its object is deleted, which lets the test tell a replaced engine
    // that still exists from a freed one.
    QPointer<TPlayer> first = playback_->Engine();
    playback_->PlayUrls(url("/b.mp3"), "", '2');
    EXPECT_EQ(playback_->Engine(), first.data());
    // Each of these codes differs from the one before, starting from '2', so each pass replaces
    // the engine.
    for (char code : {'4', '5', '6'}) {
        SCOPED_TRACE(code);
        QPointer<TPlayer> before = playback_->Engine();
        playback_->PlayUrls(url("/c.rm") + "->" + url("/page.html"), "", code);
        EXPECT_NE(playback_->Engine(), before.data());
        EXPECT_EQ(playback_->State().EngineFormat, code);
        // Freed later, never inside the call (it may be handling the old engine's own state).
        ASSERT_FALSE(before.isNull());
        EXPECT_TRUE(before->isHidden());
        // The old engine must lose its callback at once, since it lives on until the deferred
        // deletion and could still report states.
        EXPECT_FALSE(before->OnStateChange);
        // Tests run no event loop of their own, so deferred deletions are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(before.isNull());
    }
}

TEST_F(EngineChoiceTest, NothingToPlayStartsNothingAndChangesNoDisplay)
{
    playback_->PlayUrls("", "Nothing", '2');
    playback_->Play();
    // Blank lines give a list that is not empty but holds two empty entries, so a test of the
    // list's size alone would not be enough to refuse the start.
    playback_->PlayUrls("\r\n\r\n", "Blank lines", '2');
    EXPECT_EQ(playback_->State().UrlList, (std::vector<std::string> {"", ""}));
    playback_->Play();
    EXPECT_EQ(playback_->Engine(), nullptr);
    EXPECT_TRUE(host_.stateTexts.empty());
    EXPECT_TRUE(host_.indicators.empty());
    EXPECT_EQ(host_.repaints, 0);
}

// PlayUrls handles events while it downloads the page, so the timer can start a channel inside
// that call. When the download ends, the older start must see that it was overtaken and leave the
// newer one playing.
TEST_F(EngineChoiceTest, AStartOvertakenWhileThePageDownloadsDoesNotAct)
{
    const std::string stream = url("/from-page.mp3");
    // The padding makes the slow page long enough to be still downloading when the timer fires
    // after 100 ms.
    server_.on("/slow.html",
               HttpTestServer::slow("<a href=\"" + stream + "\">listen</a>" + std::string(2000, ' '), 200,
                                    std::chrono::milliseconds(50)));
    writeTable(false, {{100001, "Newer", "2", "", url("/live.mp3")}});
    QTimer::singleShot(100, video_.get(), [this] { playback_->PlayChannel(100001); });
    playback_->PlayUrls(url("/slow.html?cf=from-page.mp3"), "Older", '0');
    // Checked right after PlayUrls returns: the channel chosen meanwhile is in place, not the free
    // list.
    EXPECT_EQ(playback_->State().ChannelID, 100001);
    ASSERT_TRUE(playing());
    EXPECT_EQ(playback_->Engine()->Url, url("/live.mp3"));
    // The page was fetched, but the stream it links to was not: the overtaken start went no
    // further.
    EXPECT_EQ(server_.requestCount("/from-page.mp3"), 0);
    EXPECT_EQ(server_.requestCount("/slow.html"), 1);
}

TEST_F(EngineChoiceTest, StatesOfAReplacedEngineAreIgnored)
{
    playback_->PlayUrls(url("/live.mp3"), "", '2');
    ASSERT_TRUE(playing());
    QPointer<TPlayer> old = playback_->Engine();
    // A copy of the callback, because the replacement clears the engine's own. Calling it later
    // stands for a report that was already on its way.
    TStateChangeEvent callback = old->OnStateChange;
    playback_->PlayUrls(url("/live.mp3") + "->" + url("/page.html"), "", '5');
    ASSERT_NE(playback_->Engine(), old.data());
    host_.indicators.clear();
    // A state the old engine had queued before it was unbound.
    callback(old.data(), psStopped);
    EXPECT_TRUE(host_.indicators.empty());
}

// Tests the two ids on either side of the border: 100000 is read from the enciphered system table
// and 100001 from the user table.
TEST_F(EngineChoiceTest, ChannelIdChoosesTheTable)
{
    writeTable(true, {{100000, "System", "2", "", url("/a.mp3")}});
    writeTable(false, {{100001, "User", "1", "", url("/b.rm")}});
    playback_->PlayChannel(100000);
    EXPECT_EQ(playback_->Record().VRadioName, "System");
    EXPECT_TRUE(playback_->Record().Encry());
    EXPECT_EQ(playback_->GetCurrentFormat(), '2');
    playback_->PlayChannel(100001);
    EXPECT_EQ(playback_->Record().VRadioName, "User");
    EXPECT_FALSE(playback_->Record().Encry());
    EXPECT_EQ(kindOf(playback_->Engine()), Kind::RealPlayer);
    EXPECT_EQ(playback_->GetCurTitle(), "User");
}

// A single digit before the first comma is the engine code. "ab," is not one, so the whole text
// stays a location with code '0', and the comma inside "x=1,2" is kept. Texts without a code come
// back with "0," in front.
TEST_F(EngineChoiceTest, CurUrlTextRoundTrip)
{
    struct Case {
        const char *text;
        char code;
        std::vector<std::string> urls;
        const char *back;
    } cases[] = {
        {"2,http://a/b.mp3", '2', {"http://a/b.mp3"}, "2,http://a/b.mp3"},
        {"ab,http://a/b.mp3", '0', {"ab,http://a/b.mp3"}, "0,ab,http://a/b.mp3"},
        {"http://a/b.mp3", '0', {"http://a/b.mp3"}, "0,http://a/b.mp3"},
        {"1,http://a/b.rm?x=1,2", '1', {"http://a/b.rm?x=1,2"}, "1,http://a/b.rm?x=1,2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        playback_->SetUrlText(c.text);
        EXPECT_EQ(playback_->State().StreamFormat, c.code);
        EXPECT_EQ(playback_->State().UrlList, c.urls);
        EXPECT_EQ(playback_->GetCurUrlText(), c.back);
    }
    // An empty text changes nothing, so the list of the last case is still there.
    playback_->SetUrlText("");
    EXPECT_EQ(playback_->State().UrlList, std::vector<std::string> {"http://a/b.rm?x=1,2"});
    playback_->SelectChannel(5);
    // A channel chosen by its id has no free location to save, so the text is empty.
    EXPECT_EQ(playback_->GetCurUrlText(), "");
}

// The playlist window answers with a channel id, where 0 means that there is none to play.
TEST_F(EngineChoiceTest, NextAndPreviousAskThePlaylistWindow)
{
    writeTable(false, {{100001, "Next", "2", "", url("/live.mp3")}});
    struct Case {
        int answer;
        bool previous;
        int channel;
    } cases[] = {{100001, false, 100001}, {0, false, 0}, {100001, true, 100001}, {0, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Clears the channel of the case before, so an answer of 0 cannot pass or fail because of
        // an old id.
        playback_->SelectChannel(0);
        host_.nextResult = host_.previousResult = c.answer;
        if (c.previous)
            playback_->PlayPrevious();
        else
            playback_->PlayNext(1);
        EXPECT_EQ(playback_->State().ChannelID, c.channel);
    }
}

// Covers three kinds of drop: a location that can be played directly, one that has to be asked
// about first, and files, which become the music list and play from its first entry.
TEST_F(EngineChoiceTest, DropsPlayLocationsAndFiles)
{
    playback_->PlayDropped(url("/live.mp3"), "Dropped", {});
    EXPECT_EQ(host_.playNotices, 1);
    EXPECT_EQ(playback_->State().ChannelID, 0);
    EXPECT_EQ(playback_->Record().VRadioName, "Dropped");
    EXPECT_EQ(playback_->Engine()->Url, url("/live.mp3"));

    std::string asked;
    // Both arguments are references, so the answer replaces the location as well as the engine
    // code.
    playback_->ExecOpenUrl = [&](std::string &location, char &code) {
        asked = location;
        location = url("/song.mp3");
        code = '2';
        return true;
    };
    playback_->PlayDropped(url("/unknown"), "Unknown", {});
    EXPECT_EQ(asked, url("/unknown"));
    EXPECT_EQ(playback_->State().StreamFormat, '2');
    EXPECT_EQ(playback_->Engine()->Url, url("/song.mp3"));
    // The dropped name belonged to the location that was asked about, and does not carry over to
    // the one given as the answer.
    EXPECT_EQ(playback_->Record().VRadioName, "");

    const std::string song = appDir() + "song.mp3";
    writeBytes(song, mediaFiles().mp3Bytes);
    playback_->PlayDropped("", "", {song});
    EXPECT_EQ(host_.music, std::vector<std::string> {song});
    EXPECT_EQ(host_.musicIndex, 0);
    EXPECT_EQ(playback_->State().ChannelID, -1);
    EXPECT_EQ(playback_->Engine()->Url, song);
}

} // namespace
} // namespace ferlio::test
