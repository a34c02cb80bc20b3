#pragma once

// TID3Tag reads, writes and deletes the ID3v1 tag (the last 128 bytes) and the ID3v2.3 tag (at the
// start) of the audio file FileName.
//
// Every operation returns false on failure, with a log line, and never throws. The audio bytes are
// never changed: a tag that must grow is written with the audio into a temporary file beside the old
// one, which then replaces it; a damaged or unsupported tag (v2.2, unsynchronised, an extended header, a
// size beyond the file) is refused rather than rewritten. A file without write permission is not
// tagged. Writing ID3v2 keeps the frames it does not manage. One thread at a time per object.

#include <string>

namespace ferlio {

// One text of a tag; assigning a different value marks its tag changed.
class TID3Text {
public:
    explicit TID3Text(bool &changed) : changed_(changed) {}
    TID3Text(const TID3Text &) = delete;
    TID3Text &operator=(const TID3Text &other) { return *this = other.value_; }
    TID3Text &operator=(const std::string &value)
    {
        if (value != value_) {
            value_ = value;
            changed_ = true;
        }
        return *this;
    }
    operator const std::string &() const { return value_; }
    const std::string &str() const { return value_; }
    // Sets the value as read from the file, without marking.
    void load(std::string value) { value_ = std::move(value); }

private:
    bool &changed_;
    std::string value_;
};

class TID3Tag {
public:
    TID3Tag() = default;
    TID3Tag(const TID3Tag &) = delete;
    TID3Tag &operator=(const TID3Tag &) = delete;

    std::string FileName;

    TID3Text V1Title {v1Changed_}, V1Artist {v1Changed_}, V1Album {v1Changed_}, V1Year {v1Changed_},
        V1Comment {v1Changed_}, V1Genre {v1Changed_};
    TID3Text V2Title {v2Changed_}, V2Artist {v2Changed_}, V2Album {v2Changed_}, V2Year {v2Changed_},
        V2Comment {v2Changed_}, V2Genre {v2Changed_}, V2Composer {v2Changed_}, V2OrigArtist {v2Changed_},
        V2Copyright {v2Changed_}, V2URL {v2Changed_}, V2Encodedby {v2Changed_}, V2Track {v2Changed_};

    bool V1Changed() const { return v1Changed_; }
    bool V2Changed() const { return v2Changed_; }

    // True when a tag was found; without one every text becomes empty.
    bool ReadID3v1();
    // Writes only when a version 1 text changed: over the tag at the file's end, else appended.
    bool WriteID3v1();
    // A removed tag counts as changed, so that a later write puts the texts back.
    bool DeleteID3v1();

    // True when a tag was found and read; without one every text becomes empty.
    bool ReadID3v2();
    // Writes only when a version 2 text changed.
    bool WriteID3v2();
    // As DeleteID3v1.
    bool DeleteID3v2();

private:
    void clearV1();
    void clearV2();

    bool v1Changed_ = false;
    bool v2Changed_ = false;
};

} // namespace ferlio
