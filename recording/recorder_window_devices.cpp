// TfrmRecorder: the device, destination and connection boxes and the line's volume.

#include "recording/recorder_devices.h"
#include "recording/recorder_texts.h"
#include "recording/recorder_window.h"

#include "foundation/log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

namespace ferlio {

namespace {

constexpr int kMaxVolume = 65535;
constexpr int kDefaultLineVolume = 7500;

} // namespace

void TfrmRecorder::fillDevices()
{
    devices_ = WaveInDevices(audio_);
    deviceMixer_ = MapDevicesToMixers(devices_, mixer_);
    const QSignalBlocker blocker(cbbDevice);
    cbbDevice->clear();
    for (const TWaveInCaps &device : devices_)
        cbbDevice->addItem(QString::fromStdString(device.ProductName));
    cbbDestination->clear();
    cbbConnection->clear();
    destinationMap_.clear();
}

void TfrmRecorder::fillDestinations()
{
    const QSignalBlocker blocker(cbbDestination);
    cbbDestination->clear();
    destinationMap_.clear();
    const int device = cbbDevice->currentIndex();
    if (device < 0 || device >= static_cast<int>(deviceMixer_.size()) || deviceMixer_[device] < 0)
        return;
    mixer_.SetMixerId(deviceMixer_[device]);
    if (mixer_.ProductName() != devices_[static_cast<std::size_t>(device)].ProductName) {
        // The server's list changed since the devices were listed: map them again.
        deviceMixer_ = MapDevicesToMixers(devices_, mixer_);
        if (deviceMixer_[device] < 0)
            return;
        mixer_.SetMixerId(deviceMixer_[device]);
    }
    if (mixer_.MixerId() != deviceMixer_[device])
        return;
    for (int entry : WaveInDestinations(mixer_)) {
        cbbDestination->addItem(QString::fromStdString(mixer_.Destinations()[entry].Data.Name));
        destinationMap_.push_back(entry);
    }
}

int TfrmRecorder::chosenDestination() const
{
    const int entry = cbbDestination->currentIndex();
    return entry >= 0 && entry < static_cast<int>(destinationMap_.size()) ? destinationMap_[entry] : -1;
}

void TfrmRecorder::fillConnections()
{
    const QSignalBlocker blocker(cbbConnection);
    cbbConnection->clear();
    const int destination = chosenDestination();
    if (destination < 0)
        return;
    for (const TMixerConnection &connection : mixer_.Destinations()[destination].Connections)
        cbbConnection->addItem(QString::fromStdString(ConnectionCaption(connection.Data.Name)));
}

void TfrmRecorder::applyConnection()
{
    TMixerValues values;
    if (mixer_.GetControlValue(chosenDestination(), cbbConnection->currentIndex(), values) &&
        values.Left >= 0) {
        const QSignalBlocker blocker(trckbrVolume);
        trckbrVolume->setValue(kMaxVolume - values.Left);
    }
    applyVolume();
}

void TfrmRecorder::applyVolume()
{
    const int destination = chosenDestination();
    const int connection = cbbConnection->currentIndex();
    if (destination < 0 || connection < 0)
        return;
    const int volume = kMaxVolume - trckbrVolume->value();
    const int flag = chkSelectMute->isChecked() ? 1 : 0;
    try {
        mixer_.SetControlValue(destination, connection, flag, volume, volume);
        mixer_.SetControlValue(destination, -1, flag, volume, volume);
    } catch (const std::exception &e) {
        LogException("TfrmRecorder.ApplyVolume", e);
    }
}

bool TfrmRecorder::selectDeviceLine(int device)
{
    if (device < 0 || device >= static_cast<int>(deviceMixer_.size()) || deviceMixer_[device] < 0)
        return false;
    cbbDevice->setCurrentIndex(device);
    fillDestinations();
    for (int entry = 0; entry < static_cast<int>(destinationMap_.size()); ++entry) {
        const TMixerDestination &destination = mixer_.Destinations()[destinationMap_[entry]];
        const int line = DefaultSourceLine(destination);
        if (line < 0)
            continue;
        cbbDestination->setCurrentIndex(entry);
        fillConnections();
        cbbConnection->setCurrentIndex(line);
        // What plays is recorded at full level: a monitor turned down to the hardware default of
        // 7500 (11 %) would give a recording close to silence.
        const bool whatPlays =
            destination.Connections[line].Data.ComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
        const int volume = whatPlays ? kMaxVolume : kDefaultLineVolume;
        const QSignalBlocker blocker(trckbrVolume);
        trckbrVolume->setValue(kMaxVolume - volume);
        applyVolume();
        return true;
    }
    return false;
}

void TfrmRecorder::selectDefaultLine()
{
    // The preferred device: what plays (the monitor of the default output), else the default input.
    int preferred = -1;
    if (const auto server = audio_.serverInfo()) {
        for (const std::string &name :
             {platform::monitorSourceOf(server->defaultSink), server->defaultSource}) {
            for (std::size_t i = 0; i < devices_.size() && preferred < 0; ++i)
                if (!name.empty() && devices_[i].SourceName == name)
                    preferred = static_cast<int>(i);
            if (preferred >= 0)
                break;
        }
    }
    if (selectDeviceLine(preferred))
        return;
    for (int device = 0; device < static_cast<int>(devices_.size()); ++device)
        if (device != preferred && selectDeviceLine(device))
            return;
}

} // namespace ferlio
