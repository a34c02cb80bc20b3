#include "recording/mpeg_header.h"

#include "foundation/log.h"
#include "platform/fs/scoped_fd.h"
#include "recording/byte_order.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace ferlio {

namespace {

constexpr int kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2 and 2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}, // MPEG-2 and 2.5 layers II, III
};

constexpr int kSampleRates[4][3] = {
    {0, 0, 0}, {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bytes per frame per kbit/s per Hz: the frame length is coefficient x bit rate / sample rate.
int frameCoefficient(const TMPEGData &data)
{
    if (data.Layer == 1)
        return 12000;
    return data.Layer == 3 && data.Version != mv1 ? 72000 : 144000;
}

int frameLength(const TMPEGData &data)
{
    const int slots = frameCoefficient(data) * data.BitRate / data.SampleRate + (data.Padding ? 1 : 0);
    return data.Layer == 1 ? slots * 4 : slots;
}

// Where a Xing header would sit in a layer III frame: after the header and the side information.
int xingOffset(const TMPEGData &data)
{
    const bool mono = data.ChannelMode == cmSingleChannel;
    if (data.Version == mv1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

// Reads a file through one block at a time, for the byte-by-byte scan.
class BlockReader {
public:
    BlockReader(const platform::ScopedFd &fd, std::int64_t size) : fd_(fd), size_(size) {}

    // The bytes at pos, or fewer at the end of the file.
    std::size_t read(std::int64_t pos, std::size_t count, std::uint8_t *out)
    {
        if (pos < blockStart_ || pos + static_cast<std::int64_t>(count) > blockStart_ + blockSize_) {
            block_.resize(kBlockSize);
            blockStart_ = pos;
            blockSize_ = std::max<std::int64_t>(0, fd_.readAt(block_.data(), block_.size(), pos));
        }
        const std::int64_t available = std::max<std::int64_t>(0, blockStart_ + blockSize_ - pos);
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(available, static_cast<std::int64_t>(count)));
        std::memcpy(out, block_.data() + (pos - blockStart_), n);
        return n;
    }

    bool header(std::int64_t pos, std::uint32_t &value)
    {
        std::uint8_t bytes[4];
        if (pos + 4 > size_ || read(pos, 4, bytes) != 4)
            return false;
        value = GetBE32(bytes);
        return true;
    }

private:
    static constexpr std::size_t kBlockSize = 1 << 16;
    const platform::ScopedFd &fd_;
    std::int64_t size_;
    std::vector<std::uint8_t> block_;
    std::int64_t blockStart_ = 0;
    std::int64_t blockSize_ = 0;
};

void setLength(TMPEGData &data)
{
    data.Length = data.BitRate > 0 ? static_cast<int>(data.FileSize * 8 / (data.BitRate * 1000LL)) : 0;
}

// Applies a "Xing" header with all four fields present: the average frame gives the real bit rate.
void applyXing(TMPEGData &data, const std::uint8_t *xing, std::size_t size)
{
    if (size < 12 || std::memcmp(xing, "Xing", 4) != 0)
        return;
    data.Encoder = "Xing 2.20";
    const std::uint32_t frames = GetBE32(xing + 8);
    if (xing[7] != 15 || frames == 0)
        return;
    data.Encoder = "Audio Catalyst VBR";
    const double averageFrame = static_cast<double>(data.FileSize) / frames;
    const int slots = data.Layer == 1 ? 4 : 1;
    const long bitRate = std::lround((averageFrame / slots - (data.Padding ? 1 : 0)) * data.SampleRate /
                                     frameCoefficient(data));
    // A count larger than the file could hold is damaged; the header's own rate stands then.
    if (bitRate <= 0 || bitRate > std::numeric_limits<int>::max() / 1000)
        return;
    data.BitRate = static_cast<int>(bitRate);
    setLength(data);
}

} // namespace

bool DecodeMPEGHeader(std::uint32_t header, TMPEGData &data)
{
    if ((header & 0xFFE00000u) != 0xFFE00000u)
        return false;
    static constexpr TMPEGVersion versions[4] = {mv25, mvUnknown, mv2, mv1};
    data.Version = versions[(header >> 19) & 3];
    const int layerBits = static_cast<int>((header >> 17) & 3);
    data.Layer = layerBits == 0 ? 0 : 4 - layerBits;
    if (data.Version == mvUnknown || data.Layer == 0)
        return false;
    const int rateIndex = static_cast<int>((header >> 10) & 3);
    data.SampleRate = rateIndex < 3 ? kSampleRates[data.Version][rateIndex] : 0;
    const int table = data.Version == mv1 ? data.Layer - 1 : (data.Layer == 1 ? 3 : 4);
    data.BitRate = kBitRates[table][(header >> 12) & 15];
    data.Protection = ((header >> 16) & 1) == 0;
    data.Padding = ((header >> 9) & 1) != 0;
    data.ChannelMode = static_cast<TMPEGChannelMode>((header >> 6) & 3);
    data.Copyright = ((header >> 3) & 1) != 0;
    data.Original = ((header >> 2) & 1) != 0;
    if (data.SampleRate == 0 || data.BitRate == 0)
        return false;
    data.FrameLength = frameLength(data);
    return true;
}

int ReadMPEGData(TMPEGData &data, const std::string &fileName)
{
    data = TMPEGData {};
    const auto failed = [&](int result, const std::string &why) {
        WriteLog("ReadMPEGData(" + fileName + "): " + why, result != -1);
        return result;
    };
    platform::ScopedFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return failed(errno, std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return failed(EISDIR, std::strerror(EISDIR));
    const std::int64_t fileSize = st.st_size;
    if (fileSize <= 5)
        return failed(-1, "too short for MPEG audio");

    BlockReader reader(fd, fileSize);
    std::uint32_t header = 0;
    for (std::int64_t pos = 0; reader.header(pos, header); ++pos) {
        TMPEGData frame;
        frame.FileSize = fileSize;
        if (!DecodeMPEGHeader(header, frame))
            continue;
        const std::int64_t next = pos + frame.FrameLength;
        std::uint32_t nextHeader = 0;
        TMPEGData second;
        if (next + 4 <= fileSize &&
            (!reader.header(next, nextHeader) || !DecodeMPEGHeader(nextHeader, second)))
            continue;
        setLength(frame);
        if (frame.Layer == 3) {
            std::uint8_t xing[256];
            applyXing(frame, xing, reader.read(pos + xingOffset(frame), sizeof xing, xing));
        }
        data = frame;
        return 0;
    }
    data.FileSize = fileSize;
    return failed(-1, "no MPEG audio frame");
}

} // namespace ferlio
