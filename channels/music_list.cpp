#include "channels/music_list.h"

#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ferlio {

namespace fs = std::filesystem;

namespace {

const char kRealExts[] =
    ".ra.rax.rm.rmvb.mp3.rmx.rmj.rms.wav.au.aiff.acp.m4a.m4p.rv.ram.rmm.rvx.rp.rtx.rt.mp2.mpa.mp1.mpga."
    "mpg.mpeg.smi.smil.m3u.pls.xpl.rmp.avi.aif.sdp.rv.rm33j.rjs.";
const char kWindowsExts[] =
    ".asf.wm.wma.wmv.wmd.avi.wav.snd.au.aif.aifc.aiff.mp3.asx.wax.m3u.wpl.wvx.wmx.mpeg.mpg.m1v.mp2.mpa."
    "mpe.ifo.vob.dvr-ms.mid.rmi.midi.tta.wmz.cda.mpv2.mp2v.";

// ".a.b." -> "*.a;*.b"
std::string patternOf(const std::string &exts)
{
    std::string p;
    for (char c : exts)
        p += c == '.' ? std::string(";*.") : std::string(1, c);
    return p.substr(1, p.size() - 4);
}

std::string filterPair(int text, const std::string &pattern)
{
    return LangStrings(text) + " (" + pattern + ")|" + pattern;
}

bool isLocation(const std::string &entry)
{
    return entry.find("//") != std::string::npos;
}

bool isFile(const std::string &name)
{
    std::error_code ec;
    return fs::is_regular_file(name, ec);
}

} // namespace

bool IsAcceptedMusicFile(const std::string &name)
{
    const std::string base = fs::path(name).filename().string();
    const auto dot = base.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = QString::fromStdString(base.substr(dot)).toLower().toStdString() + ".";
    if (ext == "..")
        return false;
    return std::string(kRealExts).find(ext) != std::string::npos ||
           std::string(kWindowsExts).find(ext) != std::string::npos;
}

std::string MusicDisplayName(const std::string &entry)
{
    if (isLocation(entry))
        return entry;
    std::string name = fs::path(entry).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string MusicDisplayText(int index, int count, const std::string &entry)
{
    std::string number = std::to_string(index + 1);
    const size_t width = std::to_string(count).size();
    if (number.size() < width)
        number.insert(0, width - number.size(), ' ');
    return number + ". " + MusicDisplayName(entry);
}

std::string MusicOpenFilter()
{
    return filterPair(102, "*.mp3;*.mp2;*.mpa;*.mp1;*.mpga") + "|" +
           filterPair(135, "*.m3u;*.asx;*.pls;*.xpl;*.rmp;*.wax;*.wpl;*.wvx;*.wmx") + "|" +
           filterPair(136, patternOf(kRealExts)) + "|" + filterPair(137, patternOf(kWindowsExts)) + "|" +
           LangStrings(50) + " (*.*)|*.*";
}

OutsideDrop RouteOutsideDrop(const std::string &text, bool isLocation, bool treeShown)
{
    const std::string ext = fs::path(text).extension().string();
    if (QString::fromStdString(ext).toLower() == ".zip")
        return OutsideDrop::UpdateData;
    if (!treeShown)
        return text.empty() ? OutsideDrop::Ignore : OutsideDrop::MusicList;
    return isLocation && !text.empty() ? OutsideDrop::ChannelEditor : OutsideDrop::Ignore;
}

// The executable's own name would differ in letter case and extension on Linux, so loading and
// saving share this one name.
std::string MusicListFileName()
{
    return AppPath() + "Ferlio.m3u";
}

void MusicList::LoadMusicList(int index)
{
    QFile file(QString::fromStdString(MusicListFileName()));
    if (file.open(QIODevice::ReadOnly)) {
        entries_.clear();
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                entries_.push_back(line.toStdString());
        }
    }
    playing_ = index < count() ? index : 0;
    itemIndex_ = playing_;
    findHit_ = -1;
    modified_ = false;
}

bool MusicList::SaveMusicList()
{
    if (!modified_)
        return true;
    const QString name = QString::fromStdString(MusicListFileName());
    if (entries_.empty() && !QFile::exists(name))
        return true;
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const auto &e : entries_)
        file.write(QByteArray::fromStdString(e + "\r\n"));
    if (!file.commit())
        return false;
    modified_ = false;
    return true;
}

bool MusicList::addFile(const std::string &name, int &index)
{
    if (!IsAcceptedMusicFile(name))
        return false;
    if (index < 0 || index >= count()) {
        entries_.push_back(name);
        if (index >= 0)
            ++index;
    } else {
        entries_.insert(entries_.begin() + index, name);
        ++index;
    }
    return true;
}

int MusicList::scanFolder(const std::string &folder, int &index)
{
    std::error_code ec;
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        items.push_back(*it);
    std::sort(items.begin(), items.end(),
              [](const auto &a, const auto &b) { return a.path().filename() < b.path().filename(); });
    int added = 0;
    for (const auto &item : items) {
        const std::string name = item.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A linked folder is not followed: a link loop would never end.
        if (item.is_symlink(ec) && item.is_directory(ec))
            continue;
        if (item.is_directory(ec))
            added += scanFolder(item.path().string(), index);
        else if (item.is_regular_file(ec) && addFile(item.path().string(), index))
            ++added;
    }
    return added;
}

int MusicList::AddMusicFiles(const std::vector<std::string> &names, int index)
{
    int added = 0;
    for (const auto &name : names) {
        if (name.empty())
            continue;
        if (isFile(name)) {
            if (addFile(name, index))
                ++added;
            continue;
        }
        std::string folder = name;
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        added += scanFolder(folder, index);
    }
    if (!names.empty())
        modified_ = true;
    return added;
}

void MusicList::AddMusicFile(const std::string &name, int index)
{
    AddMusicFiles({name}, index);
}

void MusicList::ReplaceWith(const std::vector<std::string> &names)
{
    entries_.clear();
    findHit_ = -1;
    AddMusicFiles(names, -1);
    modified_ = true;
    playing_ = 0;
    itemIndex_ = entries_.empty() ? -1 : 0;
}

void MusicList::SetEntry(int index, const std::string &name)
{
    if (index < 0 || index >= count())
        return;
    entries_[size_t(index)] = name;
    modified_ = true;
}

void MusicList::InsertLocation(const std::string &location, int index)
{
    if (location.empty())
        return;
    if (index < 0 || index >= count())
        entries_.push_back(location);
    else
        entries_.insert(entries_.begin() + index, location);
    modified_ = true;
}

void MusicList::StepMusic(int mode)
{
    if (entries_.empty())
        return;
    int i = mode == 0 ? itemIndex_ : mode == 1 ? playing_ + 1 : playing_ - 1;
    if (i >= count())
        i = 0;
    else if (i < 0)
        i = count() - 1;
    playing_ = i;
    if (mode != 0)
        itemIndex_ = i;
}

void MusicList::SetMusicIndex(int index)
{
    if (index >= 0 && index < count())
        playing_ = index;
}

std::string MusicList::GetCurrentMusic() const
{
    return playing_ >= 0 && playing_ < count() ? entries_[playing_] : std::string();
}

bool MusicList::FindMusic(const FindSettings &settings, bool highlight)
{
    const std::string &text = settings.text;
    const int direction = settings.direction, mode = settings.mode;
    const bool matchCase = settings.matchCase;
    auto prepare = [matchCase](const std::string &s) {
        const QString q = QString::fromStdString(s);
        return matchCase ? q : q.toUpper();
    };
    const QString wanted = prepare(text);
    int hit = -1;
    const int step = direction == 1 ? 1 : -1;
    for (int i = itemIndex_ + step; i >= 0 && i < count(); i += step) {
        const QString s = prepare(std::to_string(i + 1) + "." + MusicDisplayName(entries_[i]));
        if (mode == 1 ? s == wanted : s.contains(wanted)) {
            hit = i;
            break;
        }
    }
    if (highlight)
        findHit_ = hit;
    if (hit >= 0) {
        itemIndex_ = hit;
        return true;
    }
    itemIndex_ = direction == 1 ? count() - 1 : (entries_.empty() ? -1 : 0);
    return false;
}

int MusicList::DeleteRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }),
               rows.end());
    if (rows.empty())
        return itemIndex_;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        entries_.erase(entries_.begin() + *it);
    modified_ = true;
    findHit_ = -1;
    // The entry after the first deleted one now stands at its place.
    itemIndex_ = std::min(rows.front(), count() - 1);
    return itemIndex_;
}

void MusicList::Clear()
{
    if (entries_.empty())
        return;
    entries_.clear();
    itemIndex_ = -1;
    findHit_ = -1;
    modified_ = true;
}

std::vector<int> MusicList::MoveRows(std::vector<int> rows, int target)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (target < 0 || target >= count() || rows.empty() || rows.front() < 0 || rows.back() >= count())
        return rows;
    std::vector<std::string> moved;
    int before = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        moved.insert(moved.begin(), entries_[*it]);
        entries_.erase(entries_.begin() + *it);
        if (*it < target)
            ++before;
    }
    const int at = std::clamp(target - before, 0, count());
    entries_.insert(entries_.begin() + at, moved.begin(), moved.end());
    modified_ = true;
    std::vector<int> result;
    for (int i = 0; i < int(moved.size()); ++i)
        result.push_back(at + i);
    return result;
}

} // namespace ferlio
