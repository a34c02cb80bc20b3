#pragma once

// How the recorder finds its way through the capture devices and their mixers: which mixer belongs
// to which device, which source line of a destination is the one to record by default, and the
// device report. Main thread (the mixer is switched from mixer to mixer on the way).

#include "recording/audio_mixer.h"
#include "recording/wave_in.h"

#include <string>
#include <vector>

namespace ferlio {

// For each device, the first mixer with a wave-in destination whose product name equals the
// device's, else -1. Leaves the mixer on its last mixer.
std::vector<int> MapDevicesToMixers(const std::vector<TWaveInCaps> &devices, TAudioMixer &mixer);

// The entries of a mixer's destinations that are wave-in destinations, in order.
std::vector<int> WaveInDestinations(const TAudioMixer &mixer);

// The default source line of a destination: the first of type 0x1008 (what plays), else the first
// of type 0x1000, else among the analog sources (0x100A) the first whose name holds "stereo" and
// "mix" (any case) or, from its fourth character on, the text of LangStrings 138, else the last
// analog source; -1 when there is none.
int DefaultSourceLine(const TMixerDestination &destination);

// The device report: for each mixer its destinations, sources and controls, then each capture
// device's capabilities, tab-indented; a contact line first when there is anything to report.
std::vector<std::string> DeviceReportLines(TAudioMixer &mixer, const std::vector<TWaveInCaps> &devices);

} // namespace ferlio
