#pragma once

// TAudioMixer shows one capture device of the sound server in the shape of a sound-card mixer: a
// destination line of type 7 (wave-in) whose source lines (connections) are what can be recorded
// through it, each line with its controls.
//
// The model built over the server: mixer i is the server's source i (WaveInDevices() lists the same
// sources, so a device and its mixer share their product name). The destination is named after the
// source and has a VOLUME control (the source's volume) and, when the source has two or more
// ports, a MUX control whose items are the ports. The monitor of an output has one connection
// "Stereo Mix" of type 0x1008 (what plays); any other source has one connection per port (type
// 0x1003 for a microphone, 0x1002 for a line input, else 0x1000), or one named after it when it
// has no ports; each connection has a VOLUME control. No line has a MUTE control: a selection flag
// chooses a port and never silences the capture.
//
// Volumes are 0..65535 per channel. Calls that fail leave values unchanged (with a log line from
// the server layer). Change news from the server arrive as posted events and raise OnControlChange
// in the main thread. Main thread only.

#include "platform/audio/audio_system.h"

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ferlio {

constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;
constexpr std::uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;
constexpr std::uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

constexpr QEvent::Type kMixerLineChangeEvent = static_cast<QEvent::Type>(QEvent::User + 0x3D0);
constexpr QEvent::Type kMixerControlChangeEvent = static_cast<QEvent::Type>(QEvent::User + 0x3D1);

struct TMixerControl {
    std::uint32_t ControlID = 0;
    std::uint32_t ControlType = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Items = 0;
    std::string Name;
    std::vector<std::uint32_t> ItemLineIds; // MUX and MIXER: the source line of each item
};
using TMixerControls = std::vector<TMixerControl>;

struct TMixerLine {
    std::string Name;
    std::string ShortName;
    std::uint32_t ComponentType = 0;
    std::uint32_t TargetType = 0;
    std::string TargetName;
    std::uint32_t LineID = 0;
    int Channels = 0;
};

struct TMixerConnection {
    TMixerLine Data;
    TMixerControls Controls;
    std::string Port; // the server's port this line selects; empty when none
};
using TMixerConnections = std::vector<TMixerConnection>;

struct TMixerDestination {
    TMixerLine Data;
    TMixerControls Controls;
    TMixerConnections Connections;
};
using TMixerDestinations = std::vector<TMixerDestination>;

// A line's state; -1 where the line has no such control.
struct TMixerValues {
    int Left = -1;
    int Right = -1;
    int Flag = -1; // mute, or the source's selection
};

class TAudioMixer : public QObject {
    Q_OBJECT
public:
    // audio must outlive the mixer.
    explicit TAudioMixer(platform::AudioSystem &audio, QObject *parent = nullptr);
    ~TAudioMixer() override;

    // Read at creation and again by UpdateMixerCount and SetMixerId: sources come and go.
    int MixerCount() const { return mixerCount_; }
    void UpdateMixerCount();
    int MixerId() const { return mixerId_; }
    // Ignored outside 0..MixerCount()-1 (the count as it is now); a mixer that cannot be opened
    // leaves MixerId -1.
    void SetMixerId(int id);

    std::uint32_t DriverVersion() const { return 0; }
    int ProductId() const { return 0; }
    std::string Manufacturer() const { return "0 = Unknown"; }
    const std::string &ProductName() const { return productName_; }
    int NumberOfLine() const { return static_cast<int>(destinations_.size()); }
    const TMixerDestinations &Destinations() const { return destinations_; }

    // connection -1 means the destination line itself. False when the line does not exist.
    bool GetControlValue(int destination, int connection, TMixerValues &values);
    // Sets both channels' volume (right -1: as left; left -1: unchanged) and the flag (-1: unchanged),
    // which on a connection selects it in the destination's MUX (clearing the others) or MIXER.
    bool SetControlValue(int destination, int connection, int flag, int left, int right);

    std::function<void()> OnLineChange;
    std::function<void()> OnControlChange;

protected:
    bool event(QEvent *event) override;

private:
    void close();
    bool validLine(int destination, int connection) const;

    platform::AudioSystem &audio_;
    int mixerCount_ = 0;
    int mixerId_ = -1;
    std::string sourceName_;
    std::string productName_;
    TMixerDestinations destinations_;
};

// The destination of one source, as TAudioMixer shows it.
TMixerDestination BuildMixerDestination(const platform::AudioSourceInfo &source);

} // namespace ferlio
