#pragma once

// TTalkingClock speaks the time: it plays "now.wav", the hours, "hour.wav" and the minutes (or
// "just.wav" on the full hour) from the sound folder of the current language, each file missing
// there taken from the "chs" folder and skipped when both lack it. It runs on a thread of its own,
// reads the time, the language and the application folder once when it starts, and calls its end
// handler in the main thread, after which it deletes itself. Create it in the main thread.

#include "platform/fs/date_time.h"

#include <QObject>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ferlio {

// The file names spoken for a time of day, in order.
std::vector<std::string> TalkingClockFiles(int hour, int minute);

// The file to play for name: Sound/<language>/name, else Sound/chs/name, else "" (letter case of
// the folders tolerated).
std::string FindTalkingClockFile(const std::string &soundFolder, const std::string &language,
                                 const std::string &name);

// Plays a WAV file on the default output and returns when it has been played; false on failure,
// with a log line.
bool PlayWavFileAndWait(const std::string &file);

class TTalkingClock : public QObject {
    Q_OBJECT
public:
    using Player = std::function<void(const std::string &file)>;

    // Starts speaking the time of now at once. player defaults to PlayWavFileAndWait.
    static TTalkingClock *Start(platform::DateTime now, std::function<void()> onDone, Player player = {});

    ~TTalkingClock() override;

private:
    TTalkingClock() = default;
    void finished();

    std::thread thread_;
    std::function<void()> onDone_;
};

} // namespace ferlio
