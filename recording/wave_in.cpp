/*
 * Records from a source of the sound server and hands the sound on in buffers. The capture's
 * callback only posts an event; event() then calls deliver, which passes the waiting buffers to
 * OnData and, when a file is open, to the WAV stream. Opening creates the file before the capture
 * starts, and closing stops the capture, delivers the rest and only then lets the file go.
 */
#include "recording/wave_in.h"

#include "foundation/log.h"
#include "platform/audio/pulse_capture.h"
#include "recording/wave_errors.h"

#include <QCoreApplication>

namespace ferlio {

namespace {

// The server converts any rate, width and channel count, so every format is offered.
constexpr std::uint32_t kAllWaveFormats = 0xFFFFF;

platform::PcmFormat pcmFormatOf(const TWaveFormat &format)
{
    return {static_cast<int>(format.samplesPerSec), format.bitsPerSample, format.channels};
}

} // namespace

std::vector<TWaveInCaps> WaveInDevices(platform::AudioSystem &audio)
{
    std::vector<TWaveInCaps> devices;
    // The position in this list is what DeviceID refers to, so the server's order must be kept.
    for (const platform::AudioSourceInfo &source : audio.sources()) {
        TWaveInCaps caps;
        caps.ProductName = source.description;
        caps.Formats = kAllWaveFormats;
        caps.Channels = source.channels;
        caps.SourceName = source.name;
        devices.push_back(caps);
    }
    return devices;
}

TWaveIn::TWaveIn(platform::AudioSystem &audio, QObject *parent)
    : TWave(parent), audio_(audio), capture_(std::make_unique<platform::PulseCapture>())
{
}

TWaveIn::~TWaveIn()
{
    try {
        // Stopped here because TWave's destructor could no longer reach this class's closeDevice;
        // nothing may be raised out of a destructor.
        Stop();
    } catch (const std::exception &e) {
        LogException("TWaveIn.Destroy", e);
    }
}

void TWaveIn::checkFormatChange()
{
    if (AutoSaveFile && file_)
        throw EWaveException("the format cannot change while " + FileName + " is being recorded");
}

void TWaveIn::openDevice()
{
    std::string source = DeviceName;
    if (source.empty() && DeviceID >= 0) {
        const std::vector<TWaveInCaps> devices = WaveInDevices(audio_);
        if (DeviceID >= static_cast<int>(devices.size()))
            throw EWaveException("no recording device " + std::to_string(DeviceID));
        source = devices[DeviceID].SourceName;
    }
    writeFailed_ = false;
    if (AutoSaveFile)
        file_ = std::make_unique<TWaveFileStream>(FileName, format_, true);
    std::string error;
    const bool started = capture_->start(
        source, pcmFormatOf(format_), static_cast<std::size_t>(BufferLength()),
        [this] { QCoreApplication::postEvent(this, new QEvent(kWaveInDataEvent)); }, error);
    if (!started) {
        file_.reset();
        throw EWaveException(error);
    }
}

void TWaveIn::closeDevice()
{
    // The capture stops first so that the deliver below gets the end of the recording, and file_
    // goes last because deliver still writes to it.
    capture_->stop();
    // What the server still held, and the last short buffer, belong to the recording.
    deliver(true);
    file_.reset();
}

bool TWaveIn::event(QEvent *event)
{
    if (event->type() != kWaveInDataEvent)
        return TWave::event(event);
    // An event posted before Stop may arrive after it; with Active() false, buffers taken then are
    // dropped.
    deliver(Active());
    return true;
}

void TWaveIn::deliver(bool active)
{
    for (const platform::PulseCapture::Buffer &buffer : capture_->takeBuffers()) {
        if (!active || buffer.empty())
            continue;
        if (OnData)
            OnData(buffer.data(), static_cast<int>(buffer.size()));
        if (AutoSaveFile && file_ && !writeFailed_ &&
            file_->Write(buffer.data(), static_cast<int>(buffer.size())) < static_cast<int>(buffer.size())) {
            writeFailed_ = true;
            if (OnWriteFailed)
                OnWriteFailed(file_->WriteError());
        }
    }
}

} // namespace ferlio
