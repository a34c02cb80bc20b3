#include "recording/recorder_texts.h"

#include "foundation/lang_strings.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ferlio {

namespace {

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TRecordFormat RecordFormatOf(int entry)
{
    return {static_cast<TSamplesPerSec>(entry / 4), static_cast<TBitsperSample>(entry / 2 % 2),
            static_cast<TChannels>(entry % 2)};
}

std::string RecordFormatText(int entry)
{
    const TRecordFormat format = RecordFormatOf(entry);
    std::string text = std::to_string(SamplesPerSecValue(format.rate)) + " Hz, " +
                       std::to_string(BitsperSampleValue(format.bits)) + LangStrings(106) + ", " +
                       LangStrings(format.channels == ctMono ? 107 : 108);
    if (entry == 4)
        text += " (" + LangStrings(109) + ")";
    else if (entry == 16)
        text += " (" + LangStrings(110) + ")";
    else if (entry == kDefaultRecordFormat)
        text += " (" + LangStrings(111) + ")";
    return text;
}

std::string MakeRecordFileName(const std::string &title, const std::string &stamp, bool mp3)
{
    std::string name;
    for (char c : title)
        if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos)
            name += c;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    const std::string ext = mp3 ? ".mp3" : ".wav";
    return name.empty() ? stamp + ext : name + " " + stamp + ext;
}

std::string FormatSizeMB(std::int64_t bytes)
{
    const auto hundredths =
        static_cast<std::int64_t>(static_cast<double>(bytes) / 1024.0 / 1024.0 * 100.0 + 0.5);
    std::string whole = std::to_string(hundredths / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), ",");
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02d", static_cast<int>(hundredths % 100));
    return whole + "." + fraction + " MB";
}

std::string FormatElapsed(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string SaveAsFilter(bool mp3Recording, int &filterIndex)
{
    const std::string wav = LangStrings(101) + " (*.wav)|*.wav";
    const std::string mp3 = LangStrings(102) + " (*.mp3)|*.mp3";
    const std::string all = LangStrings(50) + " (*.*)|*.*";
    filterIndex = mp3Recording ? 1 : 2;
    return mp3Recording ? mp3 + "|" + all : wav + "|" + mp3 + "|" + all;
}

std::string ConnectionCaption(const std::string &lineName)
{
    const std::string lower = platform::lowerAscii(lineName);
    if (contains(lower, "stereo") && contains(lower, "mix"))
        return LangStrings(138);
    if (lower == "microphone")
        return LangStrings(139);
    return lineName;
}

bool IsPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::string LowerExtension(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return platform::lowerAscii(name.substr(dot));
}

} // namespace ferlio
