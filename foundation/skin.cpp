#include "foundation/skin.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/skin_bitmap.h"
#include "foundation/skin_ini.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"

#include <QImageReader>
#include <QToolTip>

#include <exception>
#include <system_error>
#include <utility>

namespace ferlio {

namespace {

std::unique_ptr<SkinState> sharedSkin;

constexpr int kTreeIconSize = 16;
constexpr int kMaxTreeIcons = 1000;

const std::array<std::pair<const char *, const char *>, 10> kTreeIconKeys = {{
    {"Radio_Icon", "radio.ico"},
    {"SubGroup_Icon", "group.ico"},
    {"Pick_Icon", "pick.ico"},
    {"Recently_Icon", "recently.ico"},
    {"TV_Icon", "tv.ico"},
    {"MyLibrary_Icon", "mylibrary.ico"},
    {"Genre_Icon", "genre.ico"},
    {"Country_Icon", "country.ico"},
    {"Composite_Icon", "composite.ico"},
    {"NetRadio_Icon", "netradio.ico"},
}};

// The file name inside folder, matched without regard to case; nothing for names that would
// leave the folder.
std::optional<std::string> skinFile(const std::string &folder, const std::string &name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return std::nullopt;
    return platform::findFileNoCase(folder, name);
}

// A face bitmap of the skin, or an empty image with a log line when required and not readable.
QImage readFace(const std::string &folder, const std::string &name, bool required)
{
    const auto path = skinFile(folder, name);
    QImage image = path ? ReadSkinBitmap(*path) : QImage();
    if (image.isNull() && (required || path))
        WriteLog("Skin " + folder + ": " + name + (path ? " is not a readable BMP" : " is missing"),
                 required);
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage readIcon(const std::string &path)
{
    QImageReader reader(QString::fromStdString(path));
    QImage best;
    for (int i = 0; i < std::max(1, reader.imageCount()) && i < 16; ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        if (best.isNull() || image.width() == kTreeIconSize)
            best = image;
        if (image.width() == kTreeIconSize)
            break;
    }
    return best;
}

QImage iconFromFolders(const std::string &folder, const std::string &name)
{
    for (const std::string &dir : {folder, GetDefaultSkinPath()}) {
        if (const auto path = skinFile(dir, name)) {
            const QImage icon = readIcon(*path);
            if (!icon.isNull())
                return icon;
        }
    }
    return QImage();
}

QImage treeSized(const QImage &icon)
{
    if (icon.isNull() || icon.size() == QSize(kTreeIconSize, kTreeIconSize))
        return icon;
    return icon.scaled(kTreeIconSize, kTreeIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<QImage> readTreeIcons(const SkinIni &ini, const std::string &folder, const SkinData &current)
{
    const auto currentIcon = [&](size_t i) {
        return i < current.treeIcons.size() ? current.treeIcons[i] : QImage();
    };
    std::vector<QImage> icons;
    for (size_t i = 0; i < kTreeIconKeys.size(); ++i)
        icons.push_back(
            LoadSkinIcon(ini, folder, kTreeIconKeys[i].first, kTreeIconKeys[i].second, currentIcon(i)));
    for (size_t i = kTreeIconKeys.size(); i < kMaxTreeIcons; ++i) {
        const std::string number = std::to_string(i);
        const QImage icon = LoadSkinIcon(ini, folder, "Icon" + number, number + ".ico", currentIcon(i));
        if (icon.isNull())
            break;
        icons.push_back(icon);
    }
    return icons;
}

} // namespace

void SkinState::setCurrent(std::unique_ptr<SkinData> skin)
{
    current_ = std::move(skin);
    emit skinChanged();
}

void SkinState::readAhead(const std::string &folder)
{
    // The worker has its own copies: what the main thread does meanwhile cannot reach it.
    auto read = [folder, current = *current_, context = readContext] {
        return ReadSkin(folder, current, context);
    };
    try {
        std::packaged_task<std::unique_ptr<SkinData>()> task(std::move(read));
        auto ahead = task.get_future();
        reader_ = std::jthread(std::move(task));
        ahead_ = std::move(ahead);
        aheadFolder_ = folder;
    } catch (const std::system_error &e) {
        LogException("SkinState::readAhead", e);
    }
}

std::optional<std::unique_ptr<SkinData>> SkinState::takeReadAhead(const std::string &folder)
{
    if (!ahead_.valid())
        return std::nullopt;
    std::future<std::unique_ptr<SkinData>> ahead = std::move(ahead_);
    if (std::exchange(aheadFolder_, {}) != folder) {
        // A dropped read ends here, as if it had not begun: its log lines come before the load's.
        reader_ = std::jthread();
        return std::nullopt;
    }
    return ahead.get();
}

SkinState &CreateSkinBitmaps()
{
    if (!sharedSkin) {
        sharedSkin = std::make_unique<SkinState>();
        const QFont hint = QToolTip::font();
        sharedSkin->readContext.hintFontName = hint.family();
        sharedSkin->readContext.hintFontSize = hint.pointSize() > 0 ? hint.pointSize() : 9;
    }
    return *sharedSkin;
}

void FreeSkinBitmaps()
{
    sharedSkin.reset();
}

SkinState *SharedSkin()
{
    return sharedSkin.get();
}

QImage LoadSkinIcon(const SkinIni &ini, const std::string &folder, const std::string &key,
                    const std::string &defaultFile, const QImage &fallback)
{
    const QImage icon = iconFromFolders(folder, ini.text("Skin", key, defaultFile));
    return icon.isNull() ? fallback : treeSized(icon);
}

std::unique_ptr<SkinData> ReadSkin(const std::string &folder, const SkinData &current,
                                   const SkinReadContext &context)
{
    const auto iniPath = folder.empty() ? std::nullopt : platform::findFileNoCase(folder, "skin.ini");
    if (!iniPath) {
        WriteLog("Skin " + folder + ": no skin.ini", true);
        return nullptr;
    }
    const platform::IniFile file(*iniPath);
    if (!file.usable()) {
        WriteLog("Skin " + folder + ": skin.ini cannot be read", true);
        return nullptr;
    }
    const SkinIni ini(file);
    auto skin = std::make_unique<SkinData>();
    skin->folder = folder;
    std::vector<std::string> problems;
    skin->description = ReadSkinDescription(ini, context, &problems);
    if (!problems.empty()) {
        std::string text = "Skin " + folder + ": " + std::to_string(problems.size()) +
                           " bad values given defaults or kept in range:";
        for (size_t i = 0; i < problems.size() && i < 20; ++i)
            text += " " + problems[i] + ";";
        WriteLog(text, true);
    }
    const SkinDescription &d = skin->description;
    skin->mainFace = readFace(folder, d.Face_MainForm, true);
    skin->playListFace = readFace(folder, d.Face_PlayListForm, true);
    if (skin->mainFace.isNull() || skin->playListFace.isNull())
        return nullptr;
    skin->mainFaceDown = readFace(folder, d.Face_MainForm_Down, false);
    if (skin->mainFaceDown.isNull())
        skin->mainFaceDown = skin->mainFace;
    skin->addFace = readFace(folder, d.Face_Add, false);
    skin->nums = readFace(folder, d.Face_Nums, false);
    skin->clockNums = readFace(folder, d.Face_ClockNums, false);
    skin->treeIcons = readTreeIcons(ini, folder, current);
    for (int n = 1; n <= 8; ++n) {
        const QImage icon = iconFromFolders(folder, std::to_string(n) + ".ico");
        if (!icon.isNull())
            skin->trayIcons.push_back(icon);
    }
    return skin;
}

bool LoadSkin(const std::string &folder)
{
    try {
        SkinState &state = CreateSkinBitmaps();
        auto ahead = state.takeReadAhead(folder);
        auto skin = ahead ? std::move(*ahead) : ReadSkin(folder, state.current(), state.readContext);
        if (!skin)
            return false;
        state.readContext.moveResizeStyle = skin->description.MoveResizeStyle;
        state.readContext.lockPlayListForm = skin->description.LockPlayListForm;
        state.setCurrent(std::move(skin));
        return true;
    } catch (const std::exception &e) {
        LogException("LoadSkin", e);
        return false;
    }
}

} // namespace ferlio
