#pragma once

// The recorder window's texts and names that do not depend on its widgets: the 40 recording
// formats, the name of a new recording, the counters, the Save As filter and the captions of mixer
// lines. Texts come from LangStrings at the moment of the call. Any thread.

#include "recording/wave_format.h"

#include <cstdint>
#include <string>

namespace ferlio {

constexpr int kRecordFormatCount = 40;
constexpr int kDefaultRecordFormat = 31; // 44100 Hz, 16 bits, stereo

struct TRecordFormat {
    TSamplesPerSec rate;
    TBitsperSample bits;
    TChannels channels;
};

// Entry = rate index x 4 + bits index x 2 + channels index; entry must be 0..39.
TRecordFormat RecordFormatOf(int entry);
// "44100 Hz, 16Bit, Stereo (CD Quality,Commend)".
std::string RecordFormatText(int entry);

// The title without \ / : * ? " < > |, its extension (from the last full stop) replaced by a blank,
// the time stamp and ".mp3" or ".wav"; an empty title gives the stamp and extension alone.
std::string MakeRecordFileName(const std::string &title, const std::string &stamp, bool mp3);

// Bytes in MB as "#,##0.00 MB" ("10.09 MB", "1,234.50 MB"), whatever the locale.
std::string FormatSizeMB(std::int64_t bytes);
// "hh:nn:ss"; hours go on past 23.
std::string FormatElapsed(std::int64_t seconds);

// The Save As filter: WAV, MP3 and all files for a WAV recording, without the WAV entry for an MP3
// recording; the MP3 entry is preselected in both (its index from 1 goes to filterIndex).
std::string SaveAsFilter(bool mp3Recording, int &filterIndex);

// A connection's caption: "Stereo Mix" (138) for a name holding "stereo" and "mix", "Microphone"
// (139) for exactly "microphone" (any case), else the name.
std::string ConnectionCaption(const std::string &lineName);

// A name from RecLog.txt that names a file inside the record folder: not empty, no '/' or '\', not
// "." or "..".
bool IsPlainFileName(const std::string &name);

// Lower-case extension from the last full stop of the name (".mp3"), or "".
std::string LowerExtension(const std::string &name);

} // namespace ferlio
