/*
 * Keeps a table of texts behind a mutex, filled at first use from the built-in English ones and
 * then changed entry by entry. Numbers count from 1 and become array indexes only after inRange
 * has passed them. LangPlaceholders and FormatLangText read '%' in the same pairs, so a text that
 * passes LangPlaceholdersMatch takes its arguments in the same order as the English one.
 * SetLangString does not make that check itself; its caller must.
 */
#include "foundation/lang_strings.h"

#include <array>
#include <mutex>

namespace ferlio {

namespace {

// The position is the entry number: the numbered marks give the number of the text that follows. A
// text inserted in the middle would shift every later number, so new ones go at the end, together
// with a larger kLangStringCount. With a text too few the last pointer would be null, and Reset
// must not assign null to a string.
const std::array<const char *, kLangStringCount> kDefaults = {
    "Question", "Information", "Page Up Radio", "Page Down Radio", "Open Main Menu", "Minimize/Hide Window",
    "Exit %s", "Start Record", "Stop Record", "Open Radio Menu",
    // 11
    "Hide PlayList", "Show PlayList", "Cancel Mute", "Mute", "Previous", "Stop", "Pause", "Play", "Next",
    "Increase Volume",
    // 21
    "Decrease Volume", "About %s", "<< Get more skins! >>", "Equation:%d%%Left", "Equation:%d%%Right",
    "Equation:Center", "Volume:%d%%", "Really Exit %s?", "Select Play Directory:", "Waiting...",
    // 31
    "Locating...", "Connecting...", "Opening...", "Playing", "Stopped", "Paused",
    "Title:", "Author:", "Copyright:", "Length:",
    // 41
    "File Name:", "Buffering", "Volume Tune", "Trcack Equation Tune", "Play Guage", "Switch to Music Mode",
    "Switch to Radio Mode", "Open Website", "The Voice Clock", "All Files",
    // 51
    "Bulletin", "You must upgrade to the new version: %s", "Data have been updated to %s.",
    "You already have the latest data.", "Errors in updating.", "Really Delete \"%s\" ?", "Cannot Find",
    "Export Data", "Import Data", "Import Previous Data",
    // 61
    "Select Previous Data Directory:", "Successfully done, Congratulations!",
    "Radio Tree be changed, want to save?", "Update mode - YES, Append mode - NO",
    "Name :", "Genre :", "Language :", "Place :", "Format :", "Speed :",
    // 71
    "Validity :", "StreamURL :", "Homepage :", "Schedule :", "Proxy :", "Frequency :", "Auto", "RP", "WMP",
    "WMP6",
    // 81
    "WMP9", "Bad", "Good", "Better", "Best", "Unknown", "Executing a task, really want to abort?", "-Good",
    "-Bad", "Done!",
    // 91
    "Continue", "Testing", "&Simple", "&More",
    "Local time:", "Standard time:", "Already corrected your computer time!", "Error in setting system time.",
    "Recorder", "Recording",
    // 101
    "Wave Files", "MP3 Audio Files",
    "Save Guage:", "Save Location:", "Executing a task, really want to exit?", "Bit", "Mono", "Stereo",
    "Phone Quality", "FM Quality",
    // 111
    "CD Quality,Commend", "Please Select Save Directory:", "Really Delete any temporary record files?",
    "Please inpute Station Name.", "It has existed, want to append a new record?",
    "Sorry, you have not filled in Streaming URL.", "Have succeeded in sending, thanks!",
    "Sending failure, send to Email:%s?", "Sorry, you have filled in nothing.", "Yes",
    // 121
    "No", "Joint-Stereo", "Dual-Channel", "Single-Channel", "Size: %d bytes", "Length: %d seconds",
    "MPEG %s layer %d", "%d kbit, %d frames", "%d Hz %s", "CRCs: %s",
    // 131
    "Copyrighted: %s", "Original: %s", "Encoder: %s", "Text Files", "Playlist Files", "Real Media Files",
    "Windows Media Files", "Stereo Mix", "Microphone", "Please install Realplayer",
    // 141
    "Upgrade to the newer version : %s", "Upgrade to %s",
    "Downloading the audio files, please try again later",
    "You already have the latest version(%s) of Ferlio.", "Manually update data"};

struct Table {
    std::mutex mutex;
    std::array<std::string, kLangStringCount> entries;
    // Filling the table here means that a text asked for before any language file is loaded comes
    // out in English.
    Table() { Reset(); }
    // Takes no lock itself: the constructor runs before any other thread can reach the table, and
    // ResetLangStringsForTesting already holds the mutex, which cannot be locked twice.
    void Reset()
    {
        for (int i = 0; i < kLangStringCount; ++i)
            entries[i] = kDefaults[i];
    }
};

Table &table()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static Table t;
    return t;
}

bool inRange(int number)
{
    return number >= 1 && number <= kLangStringCount;
}

} // namespace

std::string LangStrings(int number)
{
    if (!inRange(number))
        return {};
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // The copy is made while the lock is held, so the caller's text is not touched by a later
    // SetLangString.
    return t.entries[number - 1];
}

std::string DefaultLangString(int number)
{
    // The defaults are constant, so no lock is needed.
    return inRange(number) ? kDefaults[number - 1] : std::string();
}

void SetLangString(int number, const std::string &text)
{
    if (!inRange(number))
        return;
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.entries[number - 1] = text;
}

void ResetLangStringsForTesting()
{
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.Reset();
}

// "Equation:%d%%Left" gives "%d", "%%". A text without '%' gives an empty list, which differs from
// the missing result for a text such as "50%" or "%5d".
std::optional<std::vector<std::string>> LangPlaceholders(const std::string &text)
{
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 >= text.size())
            return std::nullopt;
        const char kind = text[i + 1];
        if (kind != 's' && kind != 'd' && kind != '%')
            return std::nullopt;
        found.push_back(std::string("%") + kind);
        // Steps over the kind character; otherwise the second '%' of "%%" would be taken as the
        // start of another placeholder.
        ++i;
    }
    return found;
}

bool LangPlaceholdersMatch(int number, const std::string &text)
{
    const auto mine = LangPlaceholders(text);
    // An unreadable text is refused first, since two missing results would compare equal. "%%"
    // counts too, so a translation must keep it in the same place among the placeholders. An
    // out-of-range number has an empty English text, which only a text without placeholders
    // matches.
    return mine && mine == LangPlaceholders(DefaultLangString(number));
}

// "Equation:%d%%Left" with the argument "30" gives "Equation:30%Left". Arguments are copied in as
// they are, so a '%' inside one is not read as a placeholder.
std::string FormatLangText(const std::string &text, const std::vector<std::string> &args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Zero stands for an ordinary character and for a '%' at the very end; both fall through
        // to the last branch and are copied unchanged, as is a '%' before an unknown letter.
        const char kind = i + 1 < text.size() && text[i] == '%' ? text[i + 1] : 0;
        if (kind == '%') {
            out += '%';
            ++i;
        } else if (kind == 's' || kind == 'd') {
            // "%s" and "%d" are treated alike because the arguments are already text.
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string LangFormat(int number, const std::vector<std::string> &args)
{
    return FormatLangText(LangStrings(number), args);
}

} // namespace ferlio
