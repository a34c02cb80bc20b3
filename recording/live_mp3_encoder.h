#pragma once

// TLiveMp3Encoder turns recorded PCM, buffer by buffer, into an MP3 file through the encoder: each
// buffer fills up the chunk left over from the one before, whole chunks are encoded straight from
// the buffer, and the rest waits for the next buffer. 8-bit sound is widened to 16 bits first.
// Finish encodes what is left as a short last chunk, so nothing recorded is lost.
//
// Start raises ELameError (with a log line) and then has undone everything: no stream open and no
// output file left. Feed and Finish raise ELameError on an encoder or write error. Main thread.

#include "platform/fs/scoped_fd.h"
#include "recording/lame_coder.h"
#include "recording/wave_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ferlio {

class TLiveMp3Encoder {
public:
    explicit TLiveMp3Encoder(TLameCoder &coder) : coder_(coder) {}
    ~TLiveMp3Encoder();
    TLiveMp3Encoder(const TLiveMp3Encoder &) = delete;
    TLiveMp3Encoder &operator=(const TLiveMp3Encoder &) = delete;

    void Start(const std::string &fileName, const TWaveFormat &format);
    void Feed(const std::uint8_t *data, int bytes);
    void Finish();
    // Closes the stream and deletes the file it is writing (a start that failed later on); nothing
    // after Finish.
    void Abort();

    bool Open() const { return output_.valid(); }
    std::int64_t FileSize() const { return written_; }

private:
    void encode(const std::int16_t *samples, std::uint32_t count);
    void write(std::uint32_t bytes);
    void close();

    TLameCoder &coder_;
    std::string fileName_;
    platform::ScopedFd output_;
    int bitsPerSample_ = 16;
    std::vector<std::int16_t> chunk_;
    std::size_t carry_ = 0; // samples already in chunk_
    std::int64_t written_ = 0;
};

} // namespace ferlio
