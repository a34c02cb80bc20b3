#pragma once

// TWave is the common base of the wave-in and wave-out components: the PCM format, the file name,
// the device number and the open/closed state. The sound server reports to the component through
// Qt events posted to it, so its handlers run later, in order, in the thread that owns it (the
// main thread), never inside the call that caused them.
//
// Setting Active runs the descendant's open or close; a failed open raises EWaveException (with
// the server's text) and leaves the component inactive with nothing open. A format change closes
// the device and reopens it when it was active. Main thread only.

#include "recording/wave_format.h"

#include <QEvent>
#include <QObject>

#include <string>

namespace ferlio {

// The device messages, as posted events.
constexpr QEvent::Type kWaveInDataEvent = static_cast<QEvent::Type>(QEvent::User + 0x3C0);
constexpr QEvent::Type kWaveOutDoneEvent = static_cast<QEvent::Type>(QEvent::User + 0x3BD);

inline const char *const kNotActiveText = "没有激活";

class TWave : public QObject {
    Q_OBJECT
public:
    explicit TWave(QObject *parent = nullptr);

    bool Active() const { return active_; }
    virtual void SetActive(bool active);
    void Start() { SetActive(true); }
    void Stop() { SetActive(false); }

    TChannels Channels() const { return channels_; }
    TSamplesPerSec SamplesPerSec() const { return samplesPerSec_; }
    TBitsperSample BitsperSample() const { return bitsPerSample_; }
    void SetChannels(TChannels channels);
    void SetSamplesPerSec(TSamplesPerSec rate);
    void SetBitsperSample(TBitsperSample bits);
    const TWaveFormat &Format() const { return format_; }

    std::string FileName;
    int DeviceID = -1; // -1: the server's default device

protected:
    // Open raises EWaveException and then must have closed whatever it opened.
    virtual void openDevice() = 0;
    virtual void closeDevice() = 0;
    // Called before a format change takes effect; may refuse it by raising.
    virtual void checkFormatChange() {}

    TWaveFormat format_;

private:
    void changeFormat(TChannels channels, TSamplesPerSec rate, TBitsperSample bits);

    bool active_ = false;
    TChannels channels_ = ctStereo;
    TSamplesPerSec samplesPerSec_ = sp44k;
    TBitsperSample bitsPerSample_ = bs16Bit;
};

} // namespace ferlio
