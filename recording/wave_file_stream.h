#pragma once

// TWaveFileStream reads and writes RIFF WAVE files.
//
// Write mode creates (or truncates) the file, reserves a 58-byte header ("fmt " of 18 bytes, "fact",
// "data") and writes the final header when the stream is destroyed; an odd data length gets a pad byte.
// Read mode walks the chunks up to "data" and reads the samples; they end at the "data" size when it is
// non-zero and within the file, else at the end of the file (an unfinished recording).
//
// The constructor raises EWaveFileException (with a log line) when the file cannot be opened, is not a
// WAV file (kInvalidWaveFileText) or ends inside its header (kStreamReadErrorText). Read and Write
// return -1 for a count of zero or less; Write returns fewer bytes than asked when the disk refuses
// them, with a log line, and WriteError() then says why. One thread at a time.

#include "platform/fs/scoped_fd.h"
#include "recording/wave_format.h"

#include <cstdint>
#include <string>

namespace ferlio {

class TWaveFileStream {
public:
    static constexpr std::int64_t kWrittenHeaderSize = 58;

    TWaveFileStream(const std::string &fileName, const TWaveFormat &format, bool writeMode);
    ~TWaveFileStream();
    TWaveFileStream(const TWaveFileStream &) = delete;
    TWaveFileStream &operator=(const TWaveFileStream &) = delete;

    int Read(void *buffer, int count);
    int Write(const void *buffer, int count);
    void Rewind();

    std::int64_t DataLength() const { return dataEnd_ - dataStart_; }
    std::int64_t DataStart() const { return dataStart_; }
    bool EndOfData() const { return endOfData_; }
    bool WriteMode() const { return writeMode_; }
    const TWaveFormat &Format() const { return format_; }
    const std::string &FileName() const { return fileName_; }
    // The system's text of the last refused write, "" while none was refused.
    const std::string &WriteError() const { return writeError_; }

private:
    void openForWriting();
    void openForReading();
    void parseHeader(std::int64_t fileSize);
    [[noreturn]] void fail(const std::string &text, const std::string &detail);
    void writeFinalHeader();

    std::string fileName_;
    std::string writeError_;
    TWaveFormat format_;
    bool writeMode_;
    bool endOfData_ = false;
    platform::ScopedFd fd_;
    std::int64_t dataStart_ = 0;
    std::int64_t dataEnd_ = 0;
    std::int64_t readPos_ = 0;
    std::int64_t writePos_ = 0;
};

} // namespace ferlio
