/*
 * SetUp fills a fresh application folder, registers the server's streams and builds the controller
 * and the window on one shared fake host. A test then writes channel tables if it needs them,
 * starts playback through the controller and waits for an indicator or play state to arrive.
 * TvTest builds on this for pictures: it plays a video, finds the drawing surface inside the
 * engine's control and sends mouse events to widgets.
 */
#pragma once

// Shared by the video-window tests: a temporary application folder with channel tables and prompt
// sounds, a local HTTP server with live, dead and dropping streams, the fake host, the controller and
// the window.

#include "channels/radio_table.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"
#include "platform/media/video_surface.h"
#include "platform/media/wmp_control.h"
#include "playback/engines/wm_player.h"
#include "playback/tests/engine_fixture.h"
#include "video/ferlio_video.h"
#include "video/tests/fake_video_host.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <initializer_list>

namespace ferlio::test {

// Holds the columns that tests vary; line() supplies fixed values for the others.
struct ChannelRecord {
    int id;
    std::string name, format, validity, urls;
};

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app_.isValid());
        // Has to come before the folders are made, so that the data and sound paths used below lie
        // inside the temporary folder and not in a real installation.
        SetAppPathForTesting(appDir());
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        QDir().mkpath(QString::fromStdString(GetSoundPath() + "eng"));
        QDir().mkpath(app_.path() + "/Script");
        writeBytes(appDir() + "Script/fesf8.dat", "movie");
        writeBytes(GetSoundPath() + "eng/error.wav", makeWav(0.2));
        writeBytes(GetSoundPath() + "eng/waiting.wav", makeWav(0.5));
        // The null audio output discards the sound, so media can play on a machine without a sound
        // device.
        platform::setExtraMediaOptions({{"ao", "null"}});
        const MediaFiles &f = mediaFiles();
        IcyStreamOptions live;
        live.mp3 = f.plainMp3Bytes;
        server_.on("/live.mp3", icyStream(live));
        server_.on("/song.mp3", HttpTestServer::file(f.mp3Bytes, "audio/mpeg"));
        server_.on("/stalled.mp3", HttpTestServer::stalled(f.plainMp3Bytes, 2000));
        playback_ = std::make_unique<TPlayback>(host_);
        video_ = std::make_unique<TfrmFerlioVideo>(host_, *playback_);
    }

    void TearDown() override
    {
        // The controller goes first, while the window its engine was built in still exists. Left
        // to the members' own destruction, the order would be the reverse. The media options are
        // cleared last, when no player is left to use them.
        playback_.reset();
        video_.reset();
        platform::setExtraMediaOptions({});
    }

    std::string appDir() const { return app_.path().toStdString() + "/"; }
    std::string url(const std::string &path) const { return server_.url(path); }
    // A location nobody answers: refused at once.
    std::string dead(int n) const { return server_.url("/dead" + std::to_string(n) + ".mp3"); }

    static std::string line(const ChannelRecord &c)
    {
        // Fields are separated by tabs and found by position, so the empty ones must stay: the
        // locations are the 15th column, after five empty ones. One tab fewer would shift them
        // into another field.
        return std::to_string(c.id) + "\t" + c.name + "\tPop\tUK\t\t\tEnglish\t" + c.format + "\t" +
               c.validity + "\t\t\t\t\t\t" + c.urls;
    }
    void writeTable(bool system, std::initializer_list<ChannelRecord> channels)
    {
        TRadioTable table;
        // The table is chosen by the range an id falls in, so 1 stands for the system table and
        // 100001 for the user's. The records' own ids must belong to the same range.
        SelectTableForId(table, system ? 1 : 100001);
        // A failed ASSERT leaves only this method; the calling test carries on.
        ASSERT_TRUE(table.Open());
        // System records are enciphered before they are stored, user records are written as plain
        // text.
        for (const ChannelRecord &c : channels)
            ASSERT_TRUE(table.AppendRecord(system ? EncipherRecord(line(c)) : line(c)));
        table.Close();
    }
    struct Stored {
        std::string VRadioName, VValidity, VSpeed, VStreamURL;
    };
    // The record as the table holds it now.
    static Stored readRecord(int id)
    {
        TRadioTable table;
        SelectTableForId(table, id);
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(table.Open());
        EXPECT_TRUE(table.LoadByID(id));
        table.Close();
        return {table.VRadioName, table.VValidity, table.VSpeed, table.VStreamURL};
    }
    static std::string fileBytes(const std::string &path)
    {
        // The marker tells a file that cannot be read from one that is empty.
        return platform::readFile(path).value_or("<missing>");
    }

    // The names of the prompt sounds started, oldest first, a restart of the same one counted once
    // (buffering restarts "waiting.wav" when the sound server refused it the first time).
    std::vector<std::string> promptSounds() const
    {
        std::vector<std::string> names;
        for (const std::string &file : playback_->PromptSoundHistory()) {
            // For a name without a slash, npos + 1 wraps to 0 and the whole name is kept.
            std::string name = file.substr(file.find_last_of('/') + 1);
            // Only neighbours are merged: waiting, waiting, error, waiting becomes waiting, error,
            // waiting.
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
        return names;
    }

    int state() const { return playback_->CurrentPlayState(); }
    bool waitForPlayState(int wanted, int ms = 15000)
    {
        return waitFor([&] { return state() == wanted; }, ms);
    }
    bool playing(int ms = 15000)
    {
        // Looks at the last indicator the host received, not at the controller's state, so one
        // left by an earlier playback counts too.
        return waitFor([&] { return host_.lastIndicator() == piPlaying; }, ms);
    }
    bool stopped(int ms = 15000)
    {
        return waitFor([&] { return host_.lastIndicator() == piStopped; }, ms);
    }

    QTemporaryDir app_;
    HttpTestServer server_;
    // Declared before the controller and the window because both are given this host and must be
    // destroyed before it.
    FakeVideoHost host_;
    std::unique_ptr<TPlayback> playback_;
    std::unique_ptr<TfrmFerlioVideo> video_;
};

// A 20-second 320 x 240 test picture, made once.
inline const std::string &longVideo()
{
    static QTemporaryDir dir;
    // Runs once per program, on first use. If ffmpeg fails the path stays empty, which playTv
    // checks before it plays anything.
    static std::string path = [] {
        std::string file = dir.path().toStdString() + "/tv.avi";
        std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                              "testsrc=duration=20:size=320x240:rate=10 -c:v mjpeg '" +
                              file + "'";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

// Plays a TV picture in the window.
class TvTest : public VideoTest {
protected:
    // Plays the location and waits until the window shows its picture.
    void playTv(const std::string &location)
    {
        ASSERT_FALSE(longVideo().empty());
        playback_->PlayUrls(location, "TV One", '0');
        ASSERT_TRUE(playing());
        // The surface is looked up on each poll, since it may not exist yet when the playing
        // indicator arrives. More than two drawn frames show that the picture is really running.
        ASSERT_TRUE(waitFor([&] { return surface() && surface()->framesDrawn() > 2; }));
    }
    platform::VideoSurface *surface() const
    {
        // Gives null for another kind of engine or one without a control, so callers must check
        // the result.
        auto *engine = dynamic_cast<TWMPlayer *>(playback_->Engine());
        return engine && engine->Control() ? engine->Control()->findChild<platform::VideoSurface *>()
                                           : nullptr;
    }
    void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        QPoint global = target->mapToGlobal(at);
        // Qt reports the buttons held after the event: none after a release, the given button for
        // other types.
        QMouseEvent event(type, QPointF(at), QPointF(global), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        // Delivered directly and not queued, so the target has handled the event on return and the
        // local object can go.
        QApplication::sendEvent(target, &event);
    }
    // Saved for a person to look at when FERLIO_SCREENSHOT_DIR is set.
    void saveShot(const char *name)
    {
        QByteArray dir = qgetenv("FERLIO_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            video_->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
};

} // namespace ferlio::test
