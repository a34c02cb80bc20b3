#pragma once

// The local music list: media files and locations played in order, kept one per line in
// AppPath + "Ferlio.m3u". This is the list's data and logic without the widget; main thread only.

#include "channels/find_settings.h"

#include <string>
#include <vector>

namespace ferlio {

// Whether the name's lower-cased extension is one of the accepted media or playlist extensions.
bool IsAcceptedMusicFile(const std::string &name);
// A location (text containing "//") as it stands, otherwise the file name without folder and
// without the text from its last ".".
std::string MusicDisplayName(const std::string &entry);
// "n. name", n padded on the left with blanks to the digit count of count.
std::string MusicDisplayText(int index, int count, const std::string &entry);
// The open dialog's filter ("description (pattern)|pattern|..."), from the language texts.
std::string MusicOpenFilter();
// The list file; one fixed name for loading and saving.
std::string MusicListFileName();

// Where a drop from outside the program goes: the dropped text is the location, or else the first file.
enum class OutsideDrop { UpdateData, MusicList, ChannelEditor, Ignore };
OutsideDrop RouteOutsideDrop(const std::string &text, bool isLocation, bool treeShown);

class MusicList {
public:
    const std::vector<std::string> &entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    bool modified() const { return modified_; }
    int findHit() const { return findHit_; }
    // The focused entry (the list's item index).
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index) { itemIndex_ = index; }

    void LoadMusicList(int index);
    // False when the file could not be written.
    bool SaveMusicList();
    int AddMusicFiles(const std::vector<std::string> &names, int index);
    void AddMusicFile(const std::string &name, int index);
    // Replaces the entries by the given files; entry 0 becomes the playing entry.
    void ReplaceWith(const std::vector<std::string> &names);
    void InsertLocation(const std::string &location, int index);
    // 0 the item index, 1 next, 2 previous; wraps.
    void StepMusic(int mode);
    void SetMusicIndex(int index);
    // Entry index becomes name (a renamed file); modified. Nothing for an index out of range.
    void SetEntry(int index, const std::string &name);
    int GetMusicIndex() const { return playing_; }
    std::string GetCurrentMusic() const;
    bool FindMusic(const FindSettings &settings, bool highlight);

    // Deletes the selected rows (sorted or not) and returns the entry to select next, -1 when empty.
    int DeleteRows(std::vector<int> rows);
    void Clear();
    // Moves the rows, keeping their order, to the position of row target; returns the new rows.
    std::vector<int> MoveRows(std::vector<int> rows, int target);

private:
    bool addFile(const std::string &name, int &index);
    int scanFolder(const std::string &folder, int &index);

    std::vector<std::string> entries_;
    int playing_ = -1;
    int itemIndex_ = -1;
    int findHit_ = -1;
    bool modified_ = false;
};

} // namespace ferlio
