#pragma once

// TLameCoder binds the MP3 encoder library (liblame_enc.so, from the application folder first, then
// the system's search path), holds the encoder settings, encodes a live stream chunk by chunk and
// converts WAV or raw 16-bit files to MP3.
//
// The constructor raises ELameError "Load LAME_ENC.DLL Error!" (with a log line) when the library or
// one of its five calls is missing. EncodeFiles raises ELameError with the failing step's text; the
// stream is closed on every path and a partly written output stays. Main thread only: EncodeFiles
// runs pending Qt events after every chunk so that Cancel can be pressed.

#include "platform/lame_enc/lame_enc_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ferlio {

class ELameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const char *const kLoadLameErrorText = "Load LAME_ENC.DLL Error!";

struct TLameVersion {
    int DLLMajorVersion = 0;
    int DLLMinorVersion = 0;
    int MajorVersion = 0;
    int MinorVersion = 0;
};

class TLameCoder {
public:
    using ProcessEvent = std::function<void(TLameCoder &sender)>;
    using FileEvent = std::function<void(TLameCoder &sender, int index, const std::string &fileName)>;
    using ProgressEvent = std::function<void(TLameCoder &sender, int percent)>;

    TLameCoder();
    ~TLameCoder();
    TLameCoder(const TLameCoder &) = delete;
    TLameCoder &operator=(const TLameCoder &) = delete;

    // Settings, read by InitStream.
    int SampleRate = 44100;
    int Bitrate = 128; // kbit/s
    int MaxBitrate = 320;
    int Quality = 0; // preset: 0 normal, 1 low, 2 high
    bool Private = false;
    bool CRC = true;
    int Mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool Copyright = false;
    bool Original = false;
    bool WriteVBRHeader = false;
    int VBRQuality = 4;
    std::vector<std::string> InputFiles;
    std::vector<std::string> OutputFiles; // paired with InputFiles by index
    std::string DefaultExt = ".mp3";      // names an output that OutputFiles lacks
    std::string Mp3FileName;

    bool EnableVBR() const { return enableVbr_; }
    // Also sets WriteVBRHeader to the same value.
    void SetEnableVBR(bool enable);
    const TLameVersion &LameVersion() const { return version_; }

    ProcessEvent OnBeginProcess;
    FileEvent OnBeginFile;
    FileEvent OnEndFile;
    ProcessEvent OnEndProcess;
    ProgressEvent OnProgress; // percent 0..100

    // Opens a stream with the settings; on success the output buffer has OutputBufferSize bytes.
    // Returns the library's result, 0 on success. An open stream is closed first.
    int InitStream();
    // Encodes one full chunk (SamplesPerChunk 16-bit samples) into output (OutputBufferSize bytes).
    int EncodeChunk(const std::int16_t *input, std::uint8_t *output, std::uint32_t &written);
    // Encodes fewer samples than a chunk (the last piece of a recording); more are refused.
    int EncodeSamples(const std::int16_t *input, std::uint32_t sampleCount, std::uint8_t *output,
                      std::uint32_t &written);
    // The last frames.
    int DeinitStream(std::uint8_t *output, std::uint32_t &written);
    void CloseStream();
    bool StreamOpen() const { return streamOpen_; }

    std::uint32_t SamplesPerChunk() const { return samplesPerChunk_; }
    std::uint32_t OutputBufferSize() const { return outputBufferSize_; }
    std::uint8_t *OutputBuffer() { return outputBuffer_.data(); }

    void EncodeFiles();
    void Cancel() { cancel_ = true; }

    // Unsigned 8-bit samples as signed 16-bit, the only width the encoder takes.
    static std::vector<std::int16_t> WidenTo16Bit(const std::uint8_t *samples, std::size_t count);

private:
    struct Library;
    int initStreamWith(int sampleRate, int mode);
    void encodeFile(int index);

    std::unique_ptr<Library> library_;
    TLameVersion version_;
    bool enableVbr_ = false;
    bool streamOpen_ = false;
    bool cancel_ = false;
    platform::BeStream stream_ = 0;
    std::uint32_t samplesPerChunk_ = 0;
    std::uint32_t outputBufferSize_ = 0;
    std::vector<std::uint8_t> outputBuffer_;
};

} // namespace ferlio
