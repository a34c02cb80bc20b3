// The sound-server layer against the real server that the test run starts (a null output whose
// monitor carries what plays). Skips when no server is reachable.

#include "platform/audio/pulse_audio_system.h"
#include "platform/audio/pulse_capture.h"
#include "platform/audio/pulse_playback.h"
#include "platform/audio/pulse_volume.h"
#include "tests/support/private_sound_output.h"

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace platform {
namespace {

bool haveServer()
{
    return std::getenv("PULSE_SERVER") != nullptr && PulseAudioSystem::serverReachable();
}

#define REQUIRE_SERVER()                                                                                     \
    if (!haveServer())                                                                                       \
    GTEST_SKIP() << "no PulseAudio server (PULSE_SERVER)"

std::vector<std::uint8_t> sineBlock(const PcmFormat &format, double seconds, double peak)
{
    std::vector<std::uint8_t> bytes;
    const int frames = static_cast<int>(format.rate * seconds);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(32767 * peak * std::sin(2 * M_PI * 440.0 * i / format.rate)));
        for (int c = 0; c < format.channels; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

double rms16(const std::vector<std::uint8_t> &bytes)
{
    double sum = 0;
    const std::size_t n = bytes.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        sum += double(v) * v;
    }
    return n ? std::sqrt(sum / n) / 32768.0 : 0;
}

// Waits for the condition; the bound only keeps a broken server from hanging the run.
void waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(PulseVolume, EndsAndMiddleOfTheScale)
{
    EXPECT_EQ(pulseVolumeFromLevel(0), 0u);
    EXPECT_EQ(pulseVolumeFromLevel(65535), PA_VOLUME_NORM);
    EXPECT_EQ(pulseVolumeFromLevel(70000), PA_VOLUME_NORM);
    EXPECT_EQ(levelFromPulseVolume(PA_VOLUME_NORM * 2), 65535u);
    for (std::uint32_t level : {1u, 7500u, 32768u, 65534u})
        EXPECT_EQ(levelFromPulseVolume(pulseVolumeFromLevel(level)), level);
}

TEST(PulseAudioSystem, ListsTheMonitorOfTheDefaultOutput)
{
    REQUIRE_SERVER();
    PulseAudioSystem system;
    const auto server = system.serverInfo();
    ASSERT_TRUE(server);
    const std::string monitor = monitorSourceOf(server->defaultSink);
    const auto sources = system.sources();
    const auto it = std::find_if(sources.begin(), sources.end(),
                                 [&](const AudioSourceInfo &s) { return s.name == monitor; });
    ASSERT_NE(it, sources.end());
    EXPECT_TRUE(it->isMonitor);
    EXPECT_FALSE(it->description.empty());
}

TEST(PulseAudioSystem, SetsAndReadsBackASourceVolume)
{
    REQUIRE_SERVER();
    // A monitor of its own: other tests set the shared one's volume at the same time.
    const ferlio::testing::PrivateSoundOutput output;
    ASSERT_TRUE(output.made());
    PulseAudioSystem system;
    const std::string monitor = output.monitor();
    ASSERT_TRUE(system.setSourceVolume(monitor, 7500, 30000));
    auto info = system.source(monitor);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->volume.size(), 2u);
    EXPECT_EQ(info->volume[0], 7500u);
    EXPECT_EQ(info->volume[1], 30000u);
    EXPECT_TRUE(system.setSourceVolume(monitor, 65535, 65535));
    EXPECT_FALSE(system.setSourceVolume("no-such-source", 1, 1));
}

TEST(PulseAudioSystem, ReportsSourceChanges)
{
    REQUIRE_SERVER();
    // Made before the system connects, so that its own arrival is not what gets reported.
    const ferlio::testing::PrivateSoundOutput output;
    ASSERT_TRUE(output.made());
    PulseAudioSystem system;
    std::atomic<int> changes {0};
    system.setChangeHandler([&] { ++changes; });
    const std::string monitor = output.monitor();
    ASSERT_TRUE(system.setSourceVolume(monitor, 20000, 20000));
    waitFor([&] { return changes > 0; });
    EXPECT_GT(changes, 0);
    system.setChangeHandler(nullptr);
    system.setSourceVolume(monitor, 65535, 65535);
}

TEST(PulseAudio, WhatPlaysIsRecordedFromTheMonitor)
{
    REQUIRE_SERVER();
    // An output of its own: other tests play on the shared one at the same time.
    const ferlio::testing::PrivateSoundOutput output;
    ASSERT_TRUE(output.made());
    PulseAudioSystem system;
    const std::string monitor = output.monitor();
    ASSERT_TRUE(system.setSourceVolume(monitor, 65535, 65535));
    const PcmFormat format {44100, 16, 2};
    PulseCapture capture;
    std::string error;
    std::atomic<int> ready {0};
    ASSERT_TRUE(capture.start(
        monitor, format, format.bytesPerSecond() / 4, [&] { ++ready; }, error))
        << error;
    // An idle null output renders in long blocks; the first buffer shows that it follows the capture.
    waitFor([&] { return ready > 0; });
    capture.takeBuffers();
    ready = 0;
    PulsePlayback playback;
    std::atomic<int> done {0};
    ASSERT_TRUE(playback.start(
        format, [&] { ++done; }, error))
        << error;
    playback.write(sineBlock(format, 1.0, 0.5));
    waitFor([&] { return ready >= 4; });
    capture.stop();
    playback.stop();
    EXPECT_EQ(done, 1);
    double loudest = 0;
    std::size_t total = 0;
    for (const auto &buffer : capture.takeBuffers()) {
        loudest = std::max(loudest, rms16(buffer));
        total += buffer.size();
    }
    EXPECT_GT(total, 0u);
    EXPECT_EQ(total % 4, 0u);
    // A sine of peak 0.5 has an RMS of 0.354.
    EXPECT_NEAR(loudest, 0.354, 0.03);
}

TEST(PulseAudio, RefusesAFormatTheServerCannotTake)
{
    PulseCapture capture;
    std::string error;
    EXPECT_FALSE(capture.start("", PcmFormat {44100, 12, 2}, 1000, nullptr, error));
    EXPECT_NE(error.find("unsupported"), std::string::npos);
    EXPECT_FALSE(capture.running());
}

TEST(PulseAudio, UnknownSourceIsRefused)
{
    REQUIRE_SERVER();
    PulseCapture capture;
    std::string error;
    EXPECT_FALSE(capture.start("no-such-source", PcmFormat {}, 1000, nullptr, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace platform
