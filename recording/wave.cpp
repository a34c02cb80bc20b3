#include "recording/wave.h"

namespace ferlio {

TWave::TWave(QObject *parent) : QObject(parent), format_(MakeWaveFormat(ctStereo, sp44k, bs16Bit)) {}

void TWave::SetActive(bool active)
{
    if (active == active_)
        return;
    if (active) {
        openDevice();
        active_ = true;
    } else {
        active_ = false;
        closeDevice();
    }
}

void TWave::SetChannels(TChannels channels)
{
    changeFormat(channels, samplesPerSec_, bitsPerSample_);
}

void TWave::SetSamplesPerSec(TSamplesPerSec rate)
{
    changeFormat(channels_, rate, bitsPerSample_);
}

void TWave::SetBitsperSample(TBitsperSample bits)
{
    changeFormat(channels_, samplesPerSec_, bits);
}

void TWave::changeFormat(TChannels channels, TSamplesPerSec rate, TBitsperSample bits)
{
    if (channels == channels_ && rate == samplesPerSec_ && bits == bitsPerSample_)
        return;
    const bool wasActive = active_;
    if (wasActive)
        checkFormatChange();
    SetActive(false);
    channels_ = channels;
    samplesPerSec_ = rate;
    bitsPerSample_ = bits;
    format_ = MakeWaveFormat(channels, rate, bits);
    SetActive(wasActive);
}

} // namespace ferlio
