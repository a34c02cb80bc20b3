#include "recording/audio_mixer.h"

#include "platform/text/ascii_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>

namespace ferlio {

namespace {

constexpr std::uint32_t kDestinationLineId = 0xFFFF0000u;
constexpr const char *kWhatPlaysLineName = "Stereo Mix";

TMixerLine line(const std::string &name, std::uint32_t componentType, std::uint32_t lineId, int channels)
{
    TMixerLine data;
    data.Name = name;
    data.ShortName = name.substr(0, 16);
    data.ComponentType = componentType;
    data.LineID = lineId;
    data.Channels = channels;
    return data;
}

TMixerControl volumeControl(std::uint32_t id)
{
    TMixerControl control;
    control.ControlID = id;
    control.ControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    control.Name = "Volume";
    return control;
}

std::uint32_t portComponentType(const platform::AudioPort &port)
{
    const std::string name = platform::lowerAscii(port.name + " " + port.description);
    if (name.find("mic") != std::string::npos)
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (name.find("line") != std::string::npos)
        return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

} // namespace

TMixerDestination BuildMixerDestination(const platform::AudioSourceInfo &source)
{
    TMixerDestination destination;
    destination.Data =
        line(source.description, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, kDestinationLineId, source.channels);
    destination.Data.TargetType = MIXERLINE_TARGETTYPE_WAVEIN;
    destination.Data.TargetName = source.description;
    std::uint32_t controlId = 0;
    destination.Controls.push_back(volumeControl(controlId++));

    auto addConnection = [&](const std::string &name, std::uint32_t type, const std::string &port) {
        TMixerConnection connection;
        const auto lineId = static_cast<std::uint32_t>(destination.Connections.size() + 1) << 16;
        connection.Data = line(name, type, lineId, source.channels);
        connection.Controls.push_back(volumeControl(controlId++));
        connection.Port = port;
        destination.Connections.push_back(connection);
    };
    if (source.isMonitor)
        addConnection(kWhatPlaysLineName, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "");
    else if (source.ports.empty())
        addConnection(source.description, MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED, "");
    else
        for (const platform::AudioPort &port : source.ports)
            addConnection(port.description, portComponentType(port), port.name);

    if (!source.isMonitor && source.ports.size() >= 2) {
        TMixerControl mux;
        mux.ControlID = controlId++;
        mux.ControlType = MIXERCONTROL_CONTROLTYPE_MUX;
        mux.Flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
        mux.Name = "Input Source";
        for (const TMixerConnection &connection : destination.Connections)
            mux.ItemLineIds.push_back(connection.Data.LineID);
        mux.Items = static_cast<std::uint32_t>(mux.ItemLineIds.size());
        destination.Controls.push_back(mux);
    }
    return destination;
}

TAudioMixer::TAudioMixer(platform::AudioSystem &audio, QObject *parent) : QObject(parent), audio_(audio)
{
    mixerCount_ = static_cast<int>(audio_.sources().size());
    if (mixerCount_ > 0)
        SetMixerId(0);
    audio_.setChangeHandler(
        [this] { QCoreApplication::postEvent(this, new QEvent(kMixerControlChangeEvent)); });
}

TAudioMixer::~TAudioMixer()
{
    audio_.setChangeHandler(nullptr);
}

void TAudioMixer::close()
{
    mixerId_ = -1;
    sourceName_.clear();
    productName_.clear();
    destinations_.clear();
}

void TAudioMixer::UpdateMixerCount()
{
    mixerCount_ = static_cast<int>(audio_.sources().size());
}

void TAudioMixer::SetMixerId(int id)
{
    const std::vector<platform::AudioSourceInfo> sources = audio_.sources();
    mixerCount_ = static_cast<int>(sources.size());
    if (id < 0 || id >= mixerCount_)
        return;
    close();
    const platform::AudioSourceInfo &source = sources[static_cast<std::size_t>(id)];
    mixerId_ = id;
    sourceName_ = source.name;
    productName_ = source.description;
    destinations_.push_back(BuildMixerDestination(source));
}

bool TAudioMixer::validLine(int destination, int connection) const
{
    if (destination < 0 || destination >= NumberOfLine())
        return false;
    const auto &connections = destinations_[static_cast<std::size_t>(destination)].Connections;
    return connection >= -1 && connection < static_cast<int>(connections.size());
}

bool TAudioMixer::GetControlValue(int destination, int connection, TMixerValues &values)
{
    values = TMixerValues();
    if (!validLine(destination, connection))
        return false;
    const std::optional<platform::AudioSourceInfo> source = audio_.source(sourceName_);
    if (!source)
        return true;
    if (!source->volume.empty()) {
        values.Left = static_cast<int>(source->volume.front());
        values.Right =
            static_cast<int>(source->volume.size() > 1 ? source->volume[1] : source->volume.front());
    }
    const TMixerDestination &dest = destinations_[static_cast<std::size_t>(destination)];
    if (connection >= 0 && dest.Controls.size() > 1)
        values.Flag =
            dest.Connections[static_cast<std::size_t>(connection)].Port == source->activePort ? 1 : 0;
    return true;
}

bool TAudioMixer::SetControlValue(int destination, int connection, int flag, int left, int right)
{
    if (!validLine(destination, connection))
        return false;
    const TMixerDestination &dest = destinations_[static_cast<std::size_t>(destination)];
    const TMixerControls &controls =
        connection < 0 ? dest.Controls : dest.Connections[static_cast<std::size_t>(connection)].Controls;
    bool flagTaken = false;
    for (const TMixerControl &control : controls) {
        if (control.Flags & MIXERCONTROL_CONTROLF_DISABLED)
            continue;
        if (control.ControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && left != -1)
            audio_.setSourceVolume(sourceName_, static_cast<std::uint32_t>(left),
                                   static_cast<std::uint32_t>(right == -1 ? left : right));
        if (control.ControlType == MIXERCONTROL_CONTROLTYPE_MUTE && flag != -1) {
            audio_.setSourceMute(sourceName_, flag != 0);
            flagTaken = true;
        }
    }
    if (connection < 0 || flagTaken || flag == -1)
        return true;
    const TMixerConnection &source = dest.Connections[static_cast<std::size_t>(connection)];
    for (const TMixerControl &control : dest.Controls) {
        const bool selects = control.ControlType == MIXERCONTROL_CONTROLTYPE_MUX ||
                             control.ControlType == MIXERCONTROL_CONTROLTYPE_MIXER;
        const bool listed = std::find(control.ItemLineIds.begin(), control.ItemLineIds.end(),
                                      source.Data.LineID) != control.ItemLineIds.end();
        // A source has exactly one active port: choosing one clears the others, and clearing alone
        // cannot be done.
        if (selects && listed && flag != 0 && !source.Port.empty())
            audio_.setSourcePort(sourceName_, source.Port);
        if (selects)
            break;
    }
    return true;
}

bool TAudioMixer::event(QEvent *event)
{
    if (event->type() == kMixerControlChangeEvent) {
        if (OnControlChange)
            OnControlChange();
        return true;
    }
    if (event->type() == kMixerLineChangeEvent) {
        if (OnLineChange)
            OnLineChange();
        return true;
    }
    return QObject::event(event);
}

} // namespace ferlio
