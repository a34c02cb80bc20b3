#pragma once

// The skin of the main and playlist windows: a folder under Skins/ holding skin.ini, face bitmaps
// (BMP) and icons (ICO). LoadSkin reads a whole skin into a new SkinData first and puts it in force
// only when every required piece loaded, so a refused skin leaves the previous one fully in force.
// The skinned windows follow SkinState::skinChanged. Main thread only, but for ReadSkin and the
// worker readAhead starts.

#include "foundation/skin_description.h"

#include <QImage>
#include <QObject>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ferlio {

struct SkinData {
    std::string folder;
    SkinDescription description;
    QImage mainFace;
    // The main face itself when the skin has no pressed face.
    QImage mainFaceDown;
    QImage playListFace;
    // Empty when the skin has none.
    QImage addFace;
    // Digit strips of the elapsed-time and clock panels; empty when the skin has none.
    QImage nums;
    QImage clockNums;
    // 16 x 16, index 0 to 9 the named tree icons (TreeIcon; an empty image where none was found),
    // then Icon10 and on.
    std::vector<QImage> treeIcons;
    // Tray icons 1 to 8 that were found, in order.
    std::vector<QImage> trayIcons;
};

// The named tree icons' indexes, in the order of their skin.ini keys (Radio_Icon to NetRadio_Icon).
enum TreeIcon : int {
    kRadioIcon,
    kSubGroupIcon,
    kPickIcon,
    kRecentlyIcon,
    kTvIcon,
    kMyLibraryIcon,
    kGenreIcon,
    kCountryIcon,
    kCompositeIcon,
    kNetRadioIcon,
};

// The shared skin state, made with the main window (CreateSkinBitmaps) and freed with it.
class SkinState : public QObject {
    Q_OBJECT
public:
    const SkinData &current() const { return *current_; }
    void setCurrent(std::unique_ptr<SkinData> skin);
    // Begins reading folder's skin on a worker thread, with current and readContext as they are now,
    // so that the start can build its windows meanwhile. Without a thread, LoadSkin reads as usual.
    void readAhead(const std::string &folder);
    // The read readAhead began for folder, waited for; nothing when none was begun for it (one begun
    // for another folder is dropped). Rethrows what the read threw.
    std::optional<std::unique_ptr<SkinData>> takeReadAhead(const std::string &folder);
    // Layout values of the playlist window that a skin keeps unless it says otherwise.
    SkinReadContext readContext;
    // Kept by the main window; -1 for none.
    int skinIndexes[2] = {-1, -1};

signals:
    void skinChanged();

private:
    std::unique_ptr<SkinData> current_ = std::make_unique<SkinData>();
    std::string aheadFolder_;
    std::future<std::unique_ptr<SkinData>> ahead_;
    // Ready before the worker has ended: the start never waits for a thread's end, which is slow on
    // some machines. Joined when the next read begins or the state goes.
    std::jthread reader_;
};

SkinState &CreateSkinBitmaps();
void FreeSkinBitmaps();
// Nullptr before CreateSkinBitmaps.
SkinState *SharedSkin();

// Reads a skin folder (ending in '/') without putting it in force. Nothing, with a log line, when
// the folder has no skin.ini or its main or playlist face is missing or is not a readable BMP.
// Missing icons fall back to Skins/default/ and then to the icons of current. Any thread: it makes
// only images (no pixmaps, fonts or widgets), while current and context stay unchanged.
std::unique_ptr<SkinData> ReadSkin(const std::string &folder, const SkinData &current,
                                   const SkinReadContext &context);

// Puts the skin of folder in force and signals skinChanged, taking the read SkinState::readAhead began
// for it. Returns false on failure, with a log line; the previous skin then stays fully in force.
bool LoadSkin(const std::string &folder);

// One tree icon: the file of key in the skin folder, else in Skins/default/, else fallback.
QImage LoadSkinIcon(const SkinIni &ini, const std::string &folder, const std::string &key,
                    const std::string &defaultFile, const QImage &fallback);

} // namespace ferlio
