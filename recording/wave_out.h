#pragma once

// TWaveOut plays a WAV file on the server's default output, once or in a loop (the prompt sounds).
// Blocks of 102400 bytes are handed over, two at a time; the last 200 bytes of the data are never
// played. Playback ends by itself after the last block, but the component stays active until Stop.
//
// Start raises EWaveFileException for a file that is not a WAV file (before any device is opened)
// and EWaveException when the server refuses the format. Main thread only.

#include "platform/audio/pulse_playback.h"
#include "recording/wave.h"
#include "recording/wave_file_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ferlio {

constexpr int kWaveOutBlockSize = 102400;
constexpr int kWaveOutUnplayedTail = 200;

// Reads the blocks of one file as playback takes them.
class TWaveBlockReader {
public:
    explicit TWaveBlockReader(TWaveFileStream &stream) : stream_(stream) {}

    // The next block; empty when there is nothing more to play. With repeated, the file starts over
    // after its last block.
    std::vector<std::uint8_t> Next(bool repeated);

private:
    void rewind();

    TWaveFileStream &stream_;
    std::int64_t position_ = 0;
};

class TWaveOut : public TWave {
    Q_OBJECT
public:
    explicit TWaveOut(QObject *parent = nullptr);
    ~TWaveOut() override;

    bool Repeated = false;

    // When file exists: stops what plays and plays it; a missing file changes nothing.
    void PlayOnce(const std::string &file);
    void PlayLoop(const std::string &file);

protected:
    bool event(QEvent *event) override;
    void openDevice() override;
    void closeDevice() override;

private:
    void play(const std::string &file, bool repeated);
    void queueNextBlock();

    platform::PulsePlayback playback_;
    std::unique_ptr<TWaveFileStream> file_;
    std::unique_ptr<TWaveBlockReader> reader_;
};

} // namespace ferlio
