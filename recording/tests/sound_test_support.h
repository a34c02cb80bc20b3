#pragma once

// Shared by the recorder's device tests: the sound server of the test run (a null output "out"
// whose monitor carries what plays), a tone played into it, the Qt event loop run until something
// happens, sox's measurements of a file, and a sound server of fixed sources for the tests that
// must decide what the server holds.

#include "platform/audio/audio_system.h"
#include "platform/audio/pulse_audio_system.h"
#include "platform/audio/pulse_playback.h"
#include "recording/tests/recording_test_files.h"
#include "tests/support/private_sound_output.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace ferlio::testing {

inline bool haveSoundServer()
{
    return std::getenv("PULSE_SERVER") != nullptr && platform::PulseAudioSystem::serverReachable();
}

#define REQUIRE_SOUND_SERVER()                                                                               \
    if (!::ferlio::testing::haveSoundServer())                                                               \
    GTEST_SKIP() << "no PulseAudio server (PULSE_SERVER)"

// Runs posted events until condition holds or timeoutMs pass; returns the condition.
inline bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

inline void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

// A null output of the test's own (see PrivateSoundOutput), with what the recorder's device lists
// show of its monitor.
class PrivateOutput : public PrivateSoundOutput {
public:
    std::string monitorDescription() const { return "Monitor of " + name(); }

    // The entry of the monitor in a device list, -1 when absent.
    template <typename Devices> int deviceIndex(const Devices &devices) const
    {
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].SourceName == monitor())
                return static_cast<int>(i);
        return -1;
    }
};

// Plays a 44100 Hz stereo sine on the default output from its own thread while it lives.
class TonePlayer {
public:
    TonePlayer(double seconds, double frequency, double peak)
    {
        std::string error;
        started_ = playback_.start({44100, 16, 2}, nullptr, error);
        if (started_)
            playback_.write(bytesOf(samplesAsBytes(sineSamples(44100, 2, seconds, frequency, peak))));
    }
    bool started() const { return started_; }

private:
    static std::vector<std::uint8_t> bytesOf(const std::string &text) { return {text.begin(), text.end()}; }

    platform::PulsePlayback playback_;
    bool started_ = false;
};

// sox's "stat" of a file sox can read: the RMS amplitude (0..1) and the rough frequency.
struct SoxStat {
    double rms = -1;
    double frequency = -1;
    double seconds = -1;
    std::string output; // sox's own report, for failure messages
};

inline double statField(const std::string &output, const std::string &field)
{
    const std::size_t at = output.find(field);
    if (at == std::string::npos)
        return -1;
    return std::atof(output.c_str() + output.find(':', at) + 1);
}

// effects: sox effects run before the measurement, e.g. "trim 1 0.5" for the half second after 1 s.
inline SoxStat soxStat(const std::string &path, const std::string &effects = "")
{
    // sox guesses the frequency of one channel only.
    const CommandResult result = runCommand("sox " + quoted(path) + " -n remix 1 " + effects + " stat");
    return {statField(result.output, "RMS     amplitude"), statField(result.output, "Rough   frequency"),
            statField(result.output, "Length (seconds)"),
            runCommand("soxi " + quoted(path)).output + result.output};
}

// An MP3 decoded to WAV by ffmpeg, then measured by sox.
inline SoxStat mp3Stat(const std::string &path, const std::string &effects = "")
{
    const std::string wav = path + ".decoded.wav";
    runCommand("ffmpeg -v error -y -i " + quoted(path) + " " + quoted(wav));
    return soxStat(wav, effects);
}

// Seconds of 16-bit interleaved sound whose level, in steps of 10 ms, is above a faint one.
inline double soundingSeconds(const std::vector<std::int16_t> &samples, int rate, int channels)
{
    const std::size_t step = static_cast<std::size_t>(rate / 100 * channels);
    int loud = 0;
    for (std::size_t at = 0; at + step <= samples.size(); at += step)
        if (rmsLevel(samples.data() + at, step) > 0.05)
            ++loud;
    return loud / 100.0;
}

// ffprobe's "key=value" lines of the first audio stream.
inline std::map<std::string, std::string> probeStream(const std::string &path)
{
    std::map<std::string, std::string> fields;
    const CommandResult result = runCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,"
        "bits_per_sample -of default=nw=1 " +
        quoted(path));
    std::size_t at = 0;
    while (at < result.output.size()) {
        const std::size_t end = result.output.find('\n', at);
        const std::string line = result.output.substr(at, end == std::string::npos ? end : end - at);
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return fields;
}

// A sound server with fixed sources that records what is set on it.
class FakeAudioSystem : public platform::AudioSystem {
public:
    std::optional<platform::AudioServerInfo> server;
    std::vector<platform::AudioSourceInfo> list;
    std::vector<std::string> calls;

    std::optional<platform::AudioServerInfo> serverInfo() override { return server; }
    std::vector<platform::AudioSourceInfo> sources() override { return list; }
    std::optional<platform::AudioSourceInfo> source(const std::string &name) override
    {
        for (const auto &s : list)
            if (s.name == name)
                return s;
        return std::nullopt;
    }
    bool setSourceVolume(const std::string &name, std::uint32_t left, std::uint32_t right) override
    {
        calls.push_back("volume " + name + " " + std::to_string(left) + " " + std::to_string(right));
        for (auto &s : list)
            if (s.name == name)
                s.volume = {left, right};
        return true;
    }
    bool setSourcePort(const std::string &name, const std::string &port) override
    {
        calls.push_back("port " + name + " " + port);
        for (auto &s : list)
            if (s.name == name)
                s.activePort = port;
        return true;
    }
    bool setSourceMute(const std::string &name, bool mute) override
    {
        calls.push_back("mute " + name + " " + std::to_string(mute));
        return true;
    }
    void setChangeHandler(std::function<void()> handler) override { changeHandler = std::move(handler); }

    std::function<void()> changeHandler;
};

inline platform::AudioSourceInfo monitorSource(const std::string &name, const std::string &description)
{
    platform::AudioSourceInfo source;
    source.name = name;
    source.description = description;
    source.isMonitor = true;
    source.volume = {65535, 65535};
    return source;
}

inline platform::AudioSourceInfo portSource(const std::string &name, const std::string &description,
                                            std::vector<platform::AudioPort> ports)
{
    platform::AudioSourceInfo source;
    source.name = name;
    source.description = description;
    source.ports = std::move(ports);
    if (!source.ports.empty())
        source.activePort = source.ports.front().name;
    source.volume = {30000, 20000};
    return source;
}

} // namespace ferlio::testing
