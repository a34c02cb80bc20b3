// The web-page engine over the real browser layer and real libmpv, pages from a local HTTP server
// or built from templates in the test's application folder.

#include "platform/browser/html_document.h"
#include "platform/media/real_control.h"
#include "platform/media/wmp_control.h"
#include "playback/browser/embedded_browser.h"
#include "playback/engines/web_player.h"
#include "playback/tests/engine_fixture.h"

#include <QFile>
#include <QPointer>
#include <cfenv>

namespace ferlio::test {
namespace {

const std::string WmpClassId = "clsid:6BF52A52-394A-11D3-B153-00C04F79FAA6";
const std::string WmpOldClassId = "clsid:22D6F312-B0F6-11D0-94AB-0080C74C7E95";
const std::string RealClassId = "clsid:CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA";

std::string wmpObject(const std::string &url, bool autoStart = true, const std::string &classId = WmpClassId)
{
    return "<object classid=\"" + classId + "\"><param name=\"URL\" value=\"" + url +
           "\"><param name=\"autoStart\" value=\"" + (autoStart ? "true" : "false") + "\"></object>";
}

std::string realObject(const std::string &url, bool autoStart = false)
{
    return "<object classid=\"" + RealClassId + "\"><param name=\"SRC\" value=\"" + url +
           "\"><param name=\"AUTOSTART\" value=\"" + (autoStart ? "true" : "false") + "\"></object>";
}

std::string page(const std::string &body)
{
    return "<html><head><title>Player</title></head><body>" + body + "</body></html>";
}

std::string readFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class WebPlayerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Played in real time: the poll looks every 100 ms and must see the stream playing.
        platform::setExtraMediaOptions({{"ao", "null"}});
        longWav_ = "file://" + mediaFiles().longWav;
        server_.on("/long.wav", HttpTestServer::file(readFile(mediaFiles().longWav), "audio/wav"));
    }

    // A new engine; the one before goes first, with its pending states.
    TWebPlayer &make()
    {
        if (engine_)
            engine_->OnStateChange = nullptr;
        engine_.reset();
        states_.clear();
        attach(std::make_unique<TWebPlayer>(panel_.get()));
        return static_cast<TWebPlayer &>(*engine_);
    }

    void writeTemplate(char code, const std::string &html)
    {
        writeBytes(appDir() + "Script/fesf" + code + ".dat", UnscrambleText(html));
    }

    bool hasObject(TWebPlayer &player)
    {
        return waitFor([&] { return player.WmpObject() || player.RealObject(); });
    }

    std::string longWav_;
};

TEST(UnscrambleText, XorsEachByteWithTheKeyRepeatedFromItsStart)
{
    EXPECT_EQ(UnscrambleText(""), "");
    EXPECT_EQ(UnscrambleText("pelkpel"), std::string(7, '\0'));
    const std::string text = UnscrambleText("abcdef");
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(text[0], 'a' ^ 'p');
    EXPECT_EQ(text[3], 'd' ^ 'k');
    EXPECT_EQ(text[4], 'e' ^ 'p');
    const std::string bytes("\x00\xff<%URL%>\x80", 10);
    EXPECT_EQ(UnscrambleText(UnscrambleText(bytes)), bytes);
}

TEST_F(WebPlayerTest, CreationHidesAPageThatRunsPlayersAndShowsNoPicture)
{
    TWebPlayer &player = make();
    TEmbeddedBrowser *browser = player.Browser();
    EXPECT_EQ(browser->parentWidget(), &player);
    EXPECT_TRUE(browser->isHidden());
    EXPECT_TRUE(browser->DownloadOptions().empty());
    EXPECT_FALSE(browser->DisableErrors.fpExceptions());
    EXPECT_EQ(player.PageFormat, 0);
    EXPECT_TRUE(player.IsAvailable());
    EXPECT_FALSE(player.HasVideo());
    EXPECT_FALSE(player.CanPause());
    EXPECT_FALSE(player.GetFullScreen());
    EXPECT_EQ(player.GetClipWidth(), 0);
    EXPECT_EQ(player.GetClipHeight(), 0);
    EXPECT_FALSE(player.PollActive());
    browser->DisableErrors.SetfpExceptions(true);
}

TEST_F(WebPlayerTest, WithoutAnObjectSettingsAreKeptAndGettersGiveZeroOrTheCache)
{
    TWebPlayer &player = make();
    player.SetVolume(40);
    player.SetMute(true);
    player.SetBalance(-20);
    EXPECT_EQ(player.Volume, 40);
    EXPECT_TRUE(player.Mute);
    EXPECT_EQ(player.Balance, -20);
    player.SetPosition(5000);
    EXPECT_EQ(player.PositionCache, 0);
    player.PositionCache = 1234;
    EXPECT_EQ(player.GetPosition(), 1234);
    EXPECT_EQ(player.GetBitRate(), 0);
    EXPECT_EQ(player.GetBufferingProgress(), 0);
    player.Play();
    player.Pause();
    player.Next();
    player.Previous();
    settle(200);
    EXPECT_TRUE(states_.empty());
}

// The location goes into the page escaped: it stays one attribute value and adds no markup.
TEST_F(WebPlayerTest, TemplateTakesTheLocationAtItsFirstPlaceholder)
{
    writeTemplate('5', page(wmpObject("%URL%") + "<p>%URL%</p>"));
    TWebPlayer &player = make();
    player.PageFormat = '5';
    const std::string location =
        "http://127.0.0.1:9/a?x=1&y=\"><object classid=\"" + RealClassId + "\"></object><b a=\"";
    player.SetUrl(location);
    ASSERT_TRUE(hasObject(player));
    ASSERT_NE(player.WmpObject(), nullptr);
    EXPECT_EQ(player.WmpObject()->URL(), location);
    EXPECT_EQ(player.Url, location);
    const platform::HtmlDocument *document = player.Browser()->Document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->objects.size(), 1u);
    EXPECT_NE(document->html.find("<p>%URL%</p>"), std::string::npos);
}

TEST_F(WebPlayerTest, TemplateWithoutPlaceholderPostsElevenAndLoadsNothing)
{
    struct Case {
        const char *name;
        char format;
        bool writeFile;
        std::string html;
    } cases[] = {
        {"no placeholder", '5', true, page(wmpObject("http://127.0.0.1:9/x"))},
        {"missing file", '4', false, ""},
        {"empty file", '6', true, ""},
        {"format unset", 0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.writeFile)
            writeTemplate(c.format, c.html);
        TWebPlayer &player = make();
        player.PageFormat = c.format;
        player.SetUrl("http://127.0.0.1:9/stream");
        EXPECT_TRUE(states_.empty()); // posted, not called
        ASSERT_TRUE(waitForState(11));
        settle(300);
        EXPECT_EQ(states_, std::vector<int> {11});
        EXPECT_EQ(player.Browser()->Document(), nullptr);
        EXPECT_EQ(player.Browser()->ReadyState(), 0);
        EXPECT_FALSE(player.PollActive());
    }
}

TEST_F(WebPlayerTest, TheFirstPlayerObjectInDocumentOrderIsUsed)
{
    const std::string tone = server_.url("/long.wav");
    const std::string song = server_.url("/song.mp3");
    struct Case {
        const char *name;
        std::string body;
        std::size_t index;
        bool windowsMedia;
    } cases[] = {
        {"unknown object, then Windows Media, then RealPlayer",
         "<object classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\"></object>" + wmpObject(tone) +
             realObject(song),
         1, true},
        {"RealPlayer, then Windows Media", realObject(tone) + wmpObject(song), 0, false},
        {"older Windows Media class id", "<p>x</p>" + wmpObject(tone, true, WmpOldClassId), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.on("/page.html", HttpTestServer::file(page(c.body), "text/html"));
        TWebPlayer &player = make();
        player.SetPageUrl(server_.url("/page.html"));
        player.SetUrl("mms://example/stream");
        EXPECT_EQ(player.Url, "mms://example/stream");
        ASSERT_TRUE(hasObject(player));
        const platform::HtmlDocument *document = player.Browser()->Document();
        ASSERT_NE(document, nullptr);
        QObject *used = c.windowsMedia ? static_cast<QObject *>(player.WmpObject())
                                       : static_cast<QObject *>(player.RealObject());
        EXPECT_EQ(used, document->objects[c.index].object);
        EXPECT_EQ(player.WmpObject() != nullptr, c.windowsMedia);
        EXPECT_EQ(player.RealObject() != nullptr, !c.windowsMedia);
        EXPECT_TRUE(player.PollActive());
        EXPECT_TRUE(waitForState(7));
    }
    EXPECT_EQ(server_.requestCount("/page.html"), 3);
}

TEST_F(WebPlayerTest, PageWithoutPlayerObjectStaysSilent)
{
    TWebPlayer &player = make();
    player.SetPageUrl(server_.url("/page.html"));
    player.SetUrl("http://127.0.0.1:9/stream");
    ASSERT_TRUE(waitFor([&] { return player.Browser()->ReadyState() == 4; }));
    settle(400);
    EXPECT_EQ(player.Browser()->Document()->title, "Radio");
    EXPECT_TRUE(states_.empty());
    EXPECT_FALSE(player.PollActive());
    EXPECT_EQ(player.WmpObject(), nullptr);
    EXPECT_EQ(player.RealObject(), nullptr);
}

// A page that cannot be loaded fails like a stream, so that the video window moves on.
TEST_F(WebPlayerTest, PageThatCannotBeLoadedGivesEngineError)
{
    for (const std::string &page :
         {server_.url("/no-such-page.html"), std::string("http://127.0.0.1:9/refused")}) {
        SCOPED_TRACE(page);
        TWebPlayer &player = make();
        states_.clear();
        player.SetPageUrl(page);
        player.SetUrl("http://127.0.0.1:9/stream");
        ASSERT_TRUE(waitForState(99));
        EXPECT_EQ(states_, std::vector<int> {99});
    }
}

// Each kind of object is driven through the engine: started by the poll when it waits, the sound
// settings made before the page are applied when it plays, pause and play, the clip's length.
TEST_F(WebPlayerTest, PageObjectsPlayPauseAndResumeThroughThePoll)
{
    struct Case {
        const char *name;
        char format;
        std::string html;
        bool windowsMedia;
    } cases[] = {
        {"Windows Media starting by itself", '5', page(wmpObject("%URL%")), true},
        {"Windows Media waiting for play", '6', page(wmpObject("%URL%", false)), true},
        {"RealPlayer waiting for play", '4', page(realObject("%URL%")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeTemplate(c.format, c.html);
        TWebPlayer &player = make();
        player.SetVolume(30);
        player.SetBalance(40);
        player.PageFormat = c.format;
        player.SetUrl(longWav_);
        ASSERT_TRUE(waitForState(7));
        EXPECT_NEAR(player.Duration, 30000, 100);
        EXPECT_EQ(count(11) + count(99) + count(5), 0);
        EXPECT_EQ(player.GetBufferingProgress(), 100);
        ASSERT_TRUE(waitFor([&] { return player.GetPosition() > 0; }));
        if (c.windowsMedia) {
            platform::WmpControl *object = player.WmpObject();
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->settings().volume(), 30);
            EXPECT_EQ(object->settings().balance(), 40);
            EXPECT_EQ(object->uiMode(), "Invisible");
            EXPECT_TRUE(object->isHidden());
        } else {
            platform::RealControl *object = player.RealObject();
            ASSERT_NE(object, nullptr);
            EXPECT_FALSE(object->GetAutoStart());
            EXPECT_EQ(object->GetVolume(), 30);
            EXPECT_EQ(player.Balance, 40);
        }
        EXPECT_TRUE(waitFor([&] { return player.GetBitRate() > 0; }, 5000));
        player.Pause();
        ASSERT_TRUE(waitForLast(6));
        player.Play();
        ASSERT_TRUE(waitForLast(7));
        EXPECT_EQ(count(7), 2);
    }
}

TEST_F(WebPlayerTest, StalledStreamIsReportedAsBufferingBelowFullProgress)
{
    // About a second of sound, then nothing: it plays, then waits for more.
    server_.on("/stalled.wav", HttpTestServer::stalled(readFile(mediaFiles().longWav), 200000));
    for (bool windowsMedia : {true, false}) {
        SCOPED_TRACE(windowsMedia ? "Windows Media" : "RealPlayer");
        const std::string url = server_.url("/stalled.wav");
        writeTemplate('5', page(windowsMedia ? wmpObject("%URL%") : realObject("%URL%", true)));
        TWebPlayer &player = make();
        player.PageFormat = '5';
        player.SetUrl(url);
        // mpv notices the stall late (about 12 s here).
        ASSERT_TRUE(waitForLast(4, 40000));
        EXPECT_LT(player.GetBufferingProgress(), 100);
        EXPECT_EQ(count(5) + count(99), 0);
    }
}

// A stream that fails inside the page ends as stopped, so that the owner moves on.
TEST_F(WebPlayerTest, FailedWindowsMediaStreamGivesStopped)
{
    server_.on("/gone.mp3", HttpTestServer::status(404, "Not Found"));
    writeTemplate('5', page(wmpObject("%URL%")));
    TWebPlayer &player = make();
    player.PageFormat = '5';
    player.SetUrl(server_.url("/gone.mp3"));
    ASSERT_TRUE(waitForState(5));
    settle(300);
    EXPECT_EQ(count(5), 1);
    EXPECT_EQ(count(7), 0);
}

TEST_F(WebPlayerTest, MuteGoesToTheObjectAndUnmuteAppliesTheVolumeKeptMeanwhile)
{
    for (bool windowsMedia : {true, false}) {
        SCOPED_TRACE(windowsMedia ? "Windows Media" : "RealPlayer");
        writeTemplate('5', page(windowsMedia ? wmpObject("%URL%") : realObject("%URL%", true)));
        TWebPlayer &player = make();
        player.PageFormat = '5';
        player.SetUrl(longWav_);
        ASSERT_TRUE(waitForState(7));
        auto volume = [&] {
            return windowsMedia ? player.WmpObject()->settings().volume() : player.RealObject()->GetVolume();
        };
        auto muted = [&] {
            return windowsMedia ? player.WmpObject()->settings().mute() : player.RealObject()->GetMute();
        };
        player.SetVolume(40);
        player.SetMute(true);
        player.SetVolume(70);
        EXPECT_EQ(volume(), 40);
        EXPECT_TRUE(muted());
        player.SetMute(false);
        EXPECT_EQ(volume(), 70);
        EXPECT_FALSE(muted());
    }
}

TEST_F(WebPlayerTest, SetPositionWithThePositionLastReadDoesNothing)
{
    writeTemplate('5', page(wmpObject("%URL%")));
    TWebPlayer &player = make();
    player.PageFormat = '5';
    player.SetUrl(longWav_);
    ASSERT_TRUE(waitForState(7));
    platform::WmpControl *object = player.WmpObject();
    auto objectMs = [&] { return static_cast<int>(object->controls().currentPosition() * 1000); };
    const int read = player.GetPosition();
    EXPECT_EQ(player.PositionCache, read);
    ASSERT_TRUE(waitFor([&] { return objectMs() > read + 1000; }));
    player.SetPosition(read);
    settle(300);
    EXPECT_GT(objectMs(), read + 1000);
    player.SetPosition(read + 1);
    EXPECT_EQ(player.PositionCache, read + 1);
    ASSERT_TRUE(waitFor([&] { return objectMs() < read + 1000; }, 5000));
}

TEST_F(WebPlayerTest, StopLoadsTheBlankPageAndNoPollRuns)
{
    TWebPlayer &player = make();
    player.SetPageUrl(server_.url("/page.html"));
    server_.on("/page.html", HttpTestServer::file(page(realObject(longWav_, true)), "text/html"));
    player.SetUrl("rtsp://example/stream");
    ASSERT_TRUE(waitForState(7));
    QPointer<platform::RealControl> object = player.RealObject();
    player.Stop();
    EXPECT_EQ(player.RealObject(), nullptr);
    EXPECT_EQ(player.LastObjectState, 0);
    states_.clear();
    ASSERT_TRUE(waitFor([&] {
        const platform::HtmlDocument *document = player.Browser()->Document();
        return document && document->url == "about:blank" && player.Browser()->ReadyState() == 4;
    }));
    EXPECT_TRUE(waitFor([&] { return object.isNull(); }));
    settle(300);
    EXPECT_FALSE(player.PollActive());
    EXPECT_TRUE(states_.empty());
}

TEST_F(WebPlayerTest, DestructionWaitsForTheBlankPageAndFreesPageAndObject)
{
    writeTemplate('5', page(wmpObject("%URL%")));
    TWebPlayer &player = make();
    player.PageFormat = '5';
    player.SetUrl(longWav_);
    ASSERT_TRUE(waitForState(7));
    QPointer<platform::WmpControl> object = player.WmpObject();
    QPointer<TEmbeddedBrowser> browser = player.Browser();
    std::string completed;
    QObject::connect(browser, &platform::BrowserControl::documentComplete,
                     [&](const QString &url) { completed = url.toStdString(); });
    engine_->OnStateChange = nullptr;
    engine_.reset();
    EXPECT_EQ(completed, "about:blank");
    EXPECT_TRUE(browser.isNull());
    EXPECT_TRUE(object.isNull());
}

// The shipped templates each embed their player around one placeholder and play a stream.
TEST_F(WebPlayerTest, ShippedTemplatesPlayTheLocation)
{
    const struct {
        char format;
        bool windowsMedia;
    } cases[] = {{'4', false}, {'5', true}, {'6', true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = std::string("Script/fesf") + c.format + ".dat";
        const std::string shipped = readFile(std::string(FERLIO_SOURCE_DIR) + "/data/app/" + name);
        const std::string text = UnscrambleText(shipped);
        ASSERT_NE(text.find("%URL%"), std::string::npos);
        EXPECT_EQ(text.find("%URL%", text.find("%URL%") + 1), std::string::npos);
        writeBytes(appDir() + name, shipped);
        TWebPlayer &player = make();
        player.PageFormat = c.format;
        player.SetUrl(server_.url("/long.wav"));
        ASSERT_TRUE(waitForState(7));
        EXPECT_EQ(player.WmpObject() != nullptr, c.windowsMedia);
        EXPECT_EQ(player.RealObject() != nullptr, !c.windowsMedia);
        EXPECT_EQ(server_.requestCount("/long.wav") > 0, true);
    }
}

} // namespace
} // namespace ferlio::test
