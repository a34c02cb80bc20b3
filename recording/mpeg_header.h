#pragma once

// ReadMPEGData finds the first MPEG audio frame of a file (a valid frame header followed, one frame
// later, by another valid one) and describes the stream.
//
// Returns 0 on success, -1 when no frame was found (also for files of 5 bytes or less), or the errno
// value when the file cannot be opened (EISDIR for a folder). Never throws; any thread.

#include <cstdint>
#include <string>

namespace ferlio {

enum TMPEGVersion { mvUnknown, mv1, mv2, mv25 };

enum TMPEGChannelMode { cmStereo, cmJointStereo, cmDualChannel, cmSingleChannel };

struct TMPEGData {
    std::int64_t FileSize = 0;
    int Length = 0; // seconds
    TMPEGVersion Version = mvUnknown;
    int Layer = 0;
    int BitRate = 0;    // kbit/s
    int SampleRate = 0; // Hz
    TMPEGChannelMode ChannelMode = cmStereo;
    bool Protection = false; // the frames carry CRCs
    bool Copyright = false;
    bool Original = false;
    bool Padding = false;
    int FrameLength = 0; // bytes, of the first frame
    std::string Encoder; // a guess, empty when unknown
};

int ReadMPEGData(TMPEGData &data, const std::string &fileName);

// The frame header of four bytes, decoded; false when it is no valid header.
bool DecodeMPEGHeader(std::uint32_t header, TMPEGData &data);

} // namespace ferlio
