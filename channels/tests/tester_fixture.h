#pragma once

// Streams for the channel tester and the editor's check, served on 127.0.0.1: a good MP3, one that
// starts only when the test lets it, one that drops after its first bytes, garbage, one that never
// answers, and every other path 404. Engines play into a null audio output.

#include "channels/tests/channel_tools_fixture.h"
#include "platform/media/media_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/media_files.h"

#include <QTest>
#include <atomic>
#include <functional>

namespace ferlio {

// The event loop runs until the condition holds or the bound passes (a bound, never an assertion).
inline bool runUntil(const std::function<bool()> &condition, int ms = 60000)
{
    return QTest::qWaitFor(condition, ms);
}

struct TestStreams {
    static const std::string &mp3()
    {
        static const std::string bytes = [] {
            QTemporaryDir temp;
            const std::string dir = temp.path().toStdString() + "/";
            test::writeBytes(dir + "tone.wav", test::makeWav(3.0, 44100, 2));
            return test::makeMp3(dir + "tone.wav", dir + "tone.mp3");
        }();
        return bytes;
    }

    TestStreams()
    {
        server.on("/good.mp3", test::HttpTestServer::file(mp3(), "audio/mpeg"));
        server.on("/good2.mp3", test::HttpTestServer::file(mp3(), "audio/mpeg"));
        server.on("/good3.mp3", test::HttpTestServer::file(mp3(), "audio/mpeg"));
        server.on("/slow.mp3", [this](const test::HttpTestServer::Request &request,
                                      test::HttpTestServer::Connection &connection) {
            ++slowAsked;
            while (!release.load())
                if (!connection.wait(std::chrono::milliseconds(10)))
                    return;
            test::HttpTestServer::file(mp3(), "audio/mpeg")(request, connection);
        });
        server.on("/drop.mp3", test::HttpTestServer::dropped(mp3(), 200));
        std::string garbage(40000, '\0');
        for (size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) % 251);
        server.on("/garbage.mp3", test::HttpTestServer::file(garbage, "audio/mpeg"));
        server.on("/silent.mp3", test::HttpTestServer::silent());
        test::IcyStreamOptions icy;
        icy.mp3 = mp3();
        server.on("/radio.mp3", test::icyStream(icy));
        platform::setExtraMediaOptions({{"ao", "null"}, {"ao-null-untimed", "yes"}});
    }
    ~TestStreams() { release = true; }

    std::string url(const std::string &path) const { return server.url(path); }

    std::atomic<bool> release {false};
    std::atomic<int> slowAsked {0};
    test::HttpTestServer server;
};

} // namespace ferlio
