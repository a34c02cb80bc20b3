#pragma once

// Shared by the engine tests: a temporary application folder with the player movie, media files
// made there, a local HTTP server, one engine on a host panel and the states it delivers.

#include "foundation/app_paths.h"
#include "platform/media/media_session.h"
#include "playback/player.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ferlio::test {

// Runs the event loop until the condition holds or the time is up (a bound, never an assertion).
inline bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

// N of an ICY stream title "Artist N - Song N", else -1. Titles can change faster than they are
// read (mpv then reports only the newest), so tests wait for a number, not for one exact title.
inline int icyTitleNumber(const std::string &title)
{
    int artist = -1, song = -1, used = 0;
    if (std::sscanf(title.c_str(), "Artist %d - Song %d%n", &artist, &song, &used) != 2 ||
        used != static_cast<int>(title.size()) || artist != song)
        return -1;
    return artist;
}

inline void settle(int ms = 300)
{
    waitFor([] { return false; }, ms);
}

// Files made once per test program.
struct MediaFiles {
    std::string dir;
    std::string wav, mp3, longWav, video, html, garbage;
    std::string wavBytes, mp3Bytes, plainMp3Bytes;
};

inline const MediaFiles &mediaFiles()
{
    static QTemporaryDir temp;
    static MediaFiles files = [] {
        MediaFiles f;
        f.dir = temp.path().toStdString() + "/";
        f.wav = f.dir + "tone.wav";
        f.wavBytes = makeWav(1.0);
        writeBytes(f.wav, f.wavBytes);
        f.longWav = f.dir + "long.wav";
        writeBytes(f.longWav, makeWav(30.0));
        f.mp3 = f.dir + "song.mp3";
        f.mp3Bytes = makeMp3(f.wav, f.mp3, "Test Title", "Test Artist", "Test Copyright");
        std::string plainWav = f.dir + "plain.wav";
        writeBytes(plainWav, makeWav(2.0, 44100, 2));
        f.plainMp3Bytes = makeMp3(plainWav, f.dir + "plain.mp3");
        f.video = f.dir + "clip.avi";
        std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=2:size=160x120:rate=10 "
            "-c:v mjpeg '" +
            f.video + "'";
        if (std::system(command.c_str()) != 0)
            f.video.clear();
        f.html = "<html><head><title>Radio</title></head><body><p>Listen live</p></body></html>";
        f.garbage.resize(20000);
        for (std::size_t i = 0; i < f.garbage.size(); ++i)
            f.garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
        return f;
    }();
    return files;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app_.isValid());
        std::string appDir = app_.path().toStdString() + "/";
        SetAppPathForTesting(appDir);
        QDir().mkpath(app_.path() + "/Script");
        writeBytes(appDir + "Script/fesf8.dat", "movie");
        platform::setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
        panel_ = std::make_unique<QWidget>();
        panel_->resize(320, 240);
        const MediaFiles &f = mediaFiles();
        server_.on("/song.mp3", HttpTestServer::file(f.mp3Bytes, "audio/mpeg"));
        server_.on("/tone.wav", HttpTestServer::file(f.wavBytes, "audio/wav"));
        server_.on("/page.html", HttpTestServer::file(f.html, "text/html"));
        server_.on("/garbage", HttpTestServer::file(f.garbage, "application/octet-stream"));
        server_.on("/stalled.mp3", HttpTestServer::silent());
    }

    void TearDown() override
    {
        if (engine_)
            engine_->OnStateChange = nullptr;
        engine_.reset();
        panel_.reset();
        platform::setExtraMediaOptions({});
    }

    // Takes the engine and records every delivered state.
    void attach(std::unique_ptr<TPlayer> engine)
    {
        engine_ = std::move(engine);
        engine_->OnStateChange = [this](TPlayer *, int state) { states_.push_back(state); };
    }

    bool waitForState(int state, int ms = 15000)
    {
        return waitFor([&] { return std::find(states_.begin(), states_.end(), state) != states_.end(); }, ms);
    }

    bool waitForLast(int state, int ms = 15000)
    {
        return waitFor([&] { return !states_.empty() && states_.back() == state; }, ms);
    }

    int count(int state) const { return static_cast<int>(std::count(states_.begin(), states_.end(), state)); }

    std::string appDir() const { return app_.path().toStdString() + "/"; }

    QTemporaryDir app_;
    HttpTestServer server_;
    std::unique_ptr<QWidget> panel_;
    std::unique_ptr<TPlayer> engine_;
    std::vector<int> states_;
};

} // namespace ferlio::test
