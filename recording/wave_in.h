#pragma once

// TWaveIn records from a capture device (a source of the sound server: DeviceName when set, else
// DeviceID as an index into WaveInDevices(), -1 being the server's default) in buffers of one second, hands
// each buffer to OnData in the main thread and, with AutoSaveFile, writes the recording to FileName by
// itself. The first write the disk refuses ends the writing (the file keeps what landed and gets its
// header at Stop) and is told to OnWriteFailed once, with the system's reason.
//
// Stop hands over everything recorded up to that moment (the last buffer is shorter) before the WAV
// file gets its final header. Changing the format while a file is being written is refused with
// EWaveException, since reopening would empty the file. Main thread only.

#include "platform/audio/audio_system.h"
#include "recording/wave.h"
#include "recording/wave_file_stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class PulseCapture;
}

namespace ferlio {

// What the device report shows of one capture device.
struct TWaveInCaps {
    std::string ProductName;
    int ManufacturerId = 0;
    int ProductId = 0;
    std::uint32_t DriverVersion = 0;
    std::uint32_t Formats = 0; // the WAVE_FORMAT_* bits of the formats offered
    int Channels = 0;
    int Reserved = 0;
    std::string SourceName; // the server's name for it
};

// The capture devices in the server's order; empty without a server.
std::vector<TWaveInCaps> WaveInDevices(platform::AudioSystem &audio);

class TWaveIn : public TWave {
    Q_OBJECT
public:
    using DataEvent = std::function<void(const std::uint8_t *buffer, int bytes)>;
    using WriteFailedEvent = std::function<void(const std::string &reason)>;

    // audio resolves DeviceID to a source; it must outlive the component.
    explicit TWaveIn(platform::AudioSystem &audio, QObject *parent = nullptr);
    ~TWaveIn() override;

    // The server's name of the source; it wins over DeviceID, whose index shifts as devices come and go.
    std::string DeviceName;
    int BufferSize = 3;        // kept for the settings; the server queues for us
    bool AutoSaveFile = false; // write FileName while recording
    DataEvent OnData;
    WriteFailedEvent OnWriteFailed;

    // Bytes per buffer: one second of the format.
    int BufferLength() const { return static_cast<int>(format_.avgBytesPerSec); }

protected:
    bool event(QEvent *event) override;
    void openDevice() override;
    void closeDevice() override;
    void checkFormatChange() override;

private:
    void deliver(bool active);

    platform::AudioSystem &audio_;
    std::unique_ptr<platform::PulseCapture> capture_; // the sound server stays out of this header
    std::unique_ptr<TWaveFileStream> file_;
    bool writeFailed_ = false;
};

} // namespace ferlio
