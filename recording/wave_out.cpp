/*
 * Plays a WAV file by feeding the playback device block by block. openDevice reads the file's
 * format, starts the playback and queues two blocks; each done event then has event() fetch one
 * more from the block reader. A one-time playback runs out when the reader returns an empty block,
 * which is not queued.
 */
#include "recording/wave_out.h"

#include "foundation/log.h"
#include "recording/wave_errors.h"

#include <QCoreApplication>

#include <filesystem>

namespace ferlio {

std::vector<std::uint8_t> TWaveBlockReader::Next(bool repeated)
{
    if (stream_.EndOfData()) {
        if (!repeated)
            return {};
        rewind();
    }
    const std::int64_t remaining = stream_.DataLength() - position_;
    // 205000 data bytes give two blocks: 205000 - 200 is above 102400, so a full one; then 102600
    // - 200 = 102400 is the last. Without repetition the next call finds 200 left and returns an
    // empty block.
    const bool last = remaining - kWaveOutUnplayedTail <= kWaveOutBlockSize;
    const std::int64_t count = last ? remaining - kWaveOutUnplayedTail : kWaveOutBlockSize;
    std::vector<std::uint8_t> block;
    if (count >= 1) {
        block.resize(static_cast<std::size_t>(count));
        const int got = stream_.Read(block.data(), static_cast<int>(count));
        block.resize(static_cast<std::size_t>(std::max(got, 0)));
        position_ += block.size();
    }
    if (last && repeated)
        rewind();
    return block;
}

void TWaveBlockReader::rewind()
{
    stream_.Rewind();
    position_ = 0;
}

TWaveOut::TWaveOut(QObject *parent) : TWave(parent) {}

TWaveOut::~TWaveOut()
{
    try {
        Stop();
    } catch (const std::exception &e) {
        LogException("TWaveOut.Destroy", e);
    }
}

void TWaveOut::PlayOnce(const std::string &file)
{
    play(file, false);
}

void TWaveOut::PlayLoop(const std::string &file)
{
    play(file, true);
}

void TWaveOut::play(const std::string &file, bool repeated)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return;
    Stop();
    Repeated = repeated;
    FileName = file;
    Start();
}

void TWaveOut::openDevice()
{
    std::error_code exists;
    if (!std::filesystem::is_regular_file(FileName, exists))
        throw EWaveFileException(kInvalidWaveFileText);
    file_ = std::make_unique<TWaveFileStream>(FileName, format_, false);
    // The stream took the format from the file's header; the one passed in is not used for
    // reading.
    format_ = file_->Format();
    if (format_.formatTag != kWaveFormatPcm) {
        file_.reset();
        throw EWaveException("not PCM sound: " + FileName);
    }
    reader_ = std::make_unique<TWaveBlockReader>(*file_);
    std::string error;
    const platform::PcmFormat pcm {static_cast<int>(format_.samplesPerSec), format_.bitsPerSample,
                                   format_.channels};
    if (!playback_.start(
            pcm, [this] { QCoreApplication::postEvent(this, new QEvent(kWaveOutDoneEvent)); }, error)) {
        reader_.reset();
        file_.reset();
        throw EWaveException(error);
    }
    queueNextBlock();
    queueNextBlock();
}

void TWaveOut::closeDevice()
{
    // The reader refers to the stream, so it goes before file_.
    playback_.stop();
    reader_.reset();
    file_.reset();
}

void TWaveOut::queueNextBlock()
{
    if (!reader_ || !playback_.running())
        throw EWaveException(kNotActiveText);
    // A last block of 1003 bytes at a block align of 4 is cut to 1000.
    std::vector<std::uint8_t> block = reader_->Next(Repeated);
    // The server takes whole frames only.
    block.resize(block.size() - block.size() % std::max<std::size_t>(format_.blockAlign, 1));
    if (!block.empty())
        playback_.write(std::move(block));
}

bool TWaveOut::event(QEvent *event)
{
    if (event->type() != kWaveOutDoneEvent)
        return TWave::event(event);
    // A done event posted before Stop can arrive after it and must not queue anything; errors are
    // logged, not raised into Qt's event loop.
    if (Active()) {
        try {
            queueNextBlock();
        } catch (const std::exception &e) {
            LogException("TWaveOut.WomDone", e);
        }
    }
    return true;
}

} // namespace ferlio
