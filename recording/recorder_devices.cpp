#include "recording/recorder_devices.h"

#include "foundation/lang_strings.h"
#include "platform/text/ascii_text.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace ferlio {

namespace {

std::string hex(std::uint32_t value)
{
    return QString::number(value, 16).toUpper().rightJustified(8, '0').toStdString();
}

void addControls(std::vector<std::string> &lines, const TMixerControls &controls)
{
    lines.push_back("\t\t\tCrNum:" + std::to_string(controls.size()));
    for (const TMixerControl &control : controls) {
        lines.push_back("\t\t\t\tCrN:" + control.Name);
        lines.push_back("\t\t\t\tCrCT: 0x" + hex(control.ControlType));
    }
}

const char *const kReportContactLine = "Ferlio device report: please attach this file when you report a "
                                       "recording problem.";

} // namespace

std::vector<int> WaveInDestinations(const TAudioMixer &mixer)
{
    std::vector<int> entries;
    const TMixerDestinations &destinations = mixer.Destinations();
    for (std::size_t i = 0; i < destinations.size(); ++i)
        if (destinations[i].Data.ComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            entries.push_back(static_cast<int>(i));
    return entries;
}

namespace {

constexpr int kMaxMixerWalks = 5;

struct MixerWalk {
    std::vector<std::string> names;
    std::vector<bool> recordable;
    // The server's list kept its length from the first entry to the last.
    bool steady = true;
};

MixerWalk walkMixers(TAudioMixer &mixer)
{
    mixer.UpdateMixerCount();
    const int count = mixer.MixerCount();
    MixerWalk walk;
    walk.names.resize(static_cast<std::size_t>(count));
    walk.recordable.resize(walk.names.size(), false);
    for (int i = 0; i < count; ++i) {
        mixer.SetMixerId(i);
        if (mixer.MixerCount() != count)
            walk.steady = false;
        if (mixer.MixerId() != i)
            continue;
        walk.names[static_cast<std::size_t>(i)] = mixer.ProductName();
        walk.recordable[static_cast<std::size_t>(i)] = !WaveInDestinations(mixer).empty();
    }
    return walk;
}

} // namespace

std::vector<int> MapDevicesToMixers(const std::vector<TWaveInCaps> &devices, TAudioMixer &mixer)
{
    // Sources come and go while the list is walked (a device plugged in, another program's output
    // removed) and shift the entries behind them: a walk that saw the list change is walked again.
    MixerWalk walk = walkMixers(mixer);
    for (int again = 1; again < kMaxMixerWalks && !walk.steady; ++again)
        walk = walkMixers(mixer);
    std::vector<int> map;
    for (const TWaveInCaps &device : devices) {
        int found = -1;
        for (std::size_t i = 0; i < walk.names.size() && found < 0; ++i)
            if (walk.recordable[i] && walk.names[i] == device.ProductName)
                found = static_cast<int>(i);
        map.push_back(found);
    }
    return map;
}

int DefaultSourceLine(const TMixerDestination &destination)
{
    const TMixerConnections &lines = destination.Connections;
    auto firstOfType = [&](std::uint32_t type) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].Data.ComponentType == type)
                return static_cast<int>(i);
        return -1;
    };
    for (std::uint32_t type : {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED})
        if (const int line = firstOfType(type); line >= 0)
            return line;
    const std::string stereoMix = LangStrings(138);
    int lastAnalog = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].Data.ComponentType != MIXERLINE_COMPONENTTYPE_SRC_ANALOG)
            continue;
        const std::string &name = lines[i].Data.Name;
        const std::string lower = platform::lowerAscii(name);
        const bool mix = lower.find("stereo") != std::string::npos && lower.find("mix") != std::string::npos;
        const bool translated =
            name.size() > 3 && !stereoMix.empty() && name.find(stereoMix, 3) != std::string::npos;
        if (mix || translated)
            return static_cast<int>(i);
        lastAnalog = static_cast<int>(i);
    }
    return lastAnalog;
}

std::vector<std::string> DeviceReportLines(TAudioMixer &mixer, const std::vector<TWaveInCaps> &devices)
{
    std::vector<std::string> lines;
    mixer.UpdateMixerCount();
    const int count = mixer.MixerCount();
    for (int id = 0; id < count; ++id) {
        mixer.SetMixerId(id);
        if (mixer.MixerId() != id)
            continue;
        lines.push_back("ID:" + std::to_string(id));
        lines.push_back("\tPN:" + mixer.ProductName());
        lines.push_back("\tNOL:" + std::to_string(mixer.NumberOfLine()));
        const TMixerDestinations &destinations = mixer.Destinations();
        for (std::size_t d = 0; d < destinations.size(); ++d) {
            const TMixerDestination &destination = destinations[d];
            lines.push_back("\tDNum:" + std::to_string(d));
            lines.push_back("\t\tDN:" + destination.Data.Name);
            lines.push_back("\t\tDCT:0x" + hex(destination.Data.ComponentType));
            lines.push_back("\t\tDTN: " + destination.Data.TargetName);
            lines.push_back("\t\tDTT:0x" + hex(destination.Data.TargetType));
            addControls(lines, destination.Controls);
            for (std::size_t c = 0; c < destination.Connections.size(); ++c) {
                const TMixerConnection &connection = destination.Connections[c];
                lines.push_back("\t\tCNum: " + std::to_string(c));
                lines.push_back("\t\t\tCN: " + connection.Data.Name);
                lines.push_back("\t\t\tCCT: 0x" + hex(connection.Data.ComponentType));
                addControls(lines, connection.Controls);
            }
        }
    }
    for (const TWaveInCaps &device : devices) {
        lines.push_back(device.ProductName);
        lines.push_back("\tMID=" + std::to_string(device.ManufacturerId));
        lines.push_back("\tPID=" + std::to_string(device.ProductId));
        lines.push_back("\tDV=" + std::to_string(device.DriverVersion));
        lines.push_back("\tPN=" + device.ProductName);
        lines.push_back("\tF=" + std::to_string(device.Formats));
        lines.push_back("\tCh=" + std::to_string(device.Channels));
        lines.push_back("\tR=" + std::to_string(device.Reserved));
    }
    if (!lines.empty())
        lines.insert(lines.begin(), kReportContactLine);
    return lines;
}

} // namespace ferlio
