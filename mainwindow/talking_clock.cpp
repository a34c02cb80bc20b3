#include "mainwindow/talking_clock.h"

#include "foundation/app_paths.h"
#include "platform/audio/pulse_blocking_playback.h"
#include "platform/diag/problem_log.h"
#include "platform/fs/files.h"
#include "recording/wave_file_stream.h"

#include <QMetaObject>

#include <exception>

namespace ferlio {
namespace {

std::string digitFile(char digit)
{
    return std::string(1, digit) + ".wav";
}

} // namespace

std::vector<std::string> TalkingClockFiles(int hour, int minute)
{
    const std::string hh = {static_cast<char>('0' + hour / 10 % 10), static_cast<char>('0' + hour % 10)};
    const std::string nn = {static_cast<char>('0' + minute / 10 % 10), static_cast<char>('0' + minute % 10)};
    std::vector<std::string> files = {"now.wav"};
    if (hh == "00") {
        files.push_back("0.wav");
    } else {
        if (hh[0] == '2')
            files.push_back("2.wav");
        if (hh[0] == '1' || hh[0] == '2')
            files.push_back("10.wav");
        if (hh[1] != '0')
            files.push_back(digitFile(hh[1]));
    }
    files.push_back("hour.wav");
    if (nn == "00") {
        files.push_back("just.wav");
        return files;
    }
    if (nn[0] == '0' || nn[0] > '1')
        files.push_back(digitFile(nn[0]));
    if (nn[0] > '0')
        files.push_back("10.wav");
    if (nn[1] != '0')
        files.push_back(digitFile(nn[1]));
    files.push_back("minute.wav");
    return files;
}

std::string FindTalkingClockFile(const std::string &soundFolder, const std::string &language,
                                 const std::string &name)
{
    for (const std::string &sub : {language, std::string("chs")}) {
        const std::optional<std::string> folder = platform::findFileNoCase(soundFolder, sub);
        if (!folder)
            continue;
        if (std::optional<std::string> file = platform::findFileNoCase(*folder + "/", name))
            return *file;
    }
    return {};
}

bool PlayWavFileAndWait(const std::string &file)
{
    try {
        TWaveFileStream stream(file, TWaveFormat {}, false);
        const TWaveFormat &format = stream.Format();
        std::vector<std::uint8_t> samples(
            static_cast<std::size_t>(std::max<std::int64_t>(stream.DataLength(), 0)));
        const int read = samples.empty() ? 0 : stream.Read(samples.data(), static_cast<int>(samples.size()));
        samples.resize(static_cast<std::size_t>(std::max(read, 0)));
        std::string error;
        return platform::playPcmAndWait(
            {static_cast<int>(format.samplesPerSec), format.bitsPerSample, format.channels}, samples,
            "Talking clock", error);
    } catch (const std::exception &e) {
        platform::logProblem("Talking clock: cannot play " + file + ": " + e.what());
        return false;
    }
}

TTalkingClock *TTalkingClock::Start(platform::DateTime now, std::function<void()> onDone, Player player)
{
    auto *clock = new TTalkingClock;
    clock->onDone_ = std::move(onDone);
    if (!player)
        player = [](const std::string &file) { PlayWavFileAndWait(file); };
    // Read once here: hours and minutes of one moment, whatever time the files take to play.
    const platform::DateTimeParts parts = platform::decodeDateTime(now);
    const std::string soundFolder = GetSoundPath();
    const std::string language = CurLanguage();
    clock->thread_ = std::thread([clock, parts, soundFolder, language, player = std::move(player)] {
        for (const std::string &name : TalkingClockFiles(parts.hour, parts.minute)) {
            const std::string file = FindTalkingClockFile(soundFolder, language, name);
            if (!file.empty())
                player(file);
        }
        QMetaObject::invokeMethod(
            clock, [clock] { clock->finished(); }, Qt::QueuedConnection);
    });
    return clock;
}

TTalkingClock::~TTalkingClock()
{
    if (thread_.joinable())
        thread_.join();
}

void TTalkingClock::finished()
{
    if (thread_.joinable())
        thread_.join();
    if (onDone_)
        onDone_();
    deleteLater();
}

} // namespace ferlio
