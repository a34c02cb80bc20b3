// The skin buttons of the main window's face: for each its hint, what a click does, and the add-on
// face picture it shows while its state is on.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/lang_strings.h"
#include "foundation/open_url.h"
#include "foundation/skin.h"
#include "foundation/skin_description.h"
#include "recording/recorder_window.h"
#include "update/site_locations.h"
#include "video/ferlio_video.h"

#include <QAction>
#include <QGuiApplication>

#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>

namespace ferlio {

// What the buttons' table reads and does on the window; a friend of the window.
struct FaceButtonActions {
    static bool recording(TfrmMain &main) { return main.IsRecording(); }
    static bool playListHidden(TfrmMain &main) { return !main.PlayList().isVisible(); }
    static bool muted(TfrmMain &main) { return main.Playback().GetMute(); }
    static bool pausable(TfrmMain &main) { return main.Playback().CanPause(); }
    static bool listShown(TfrmMain &main) { return !main.PlayList().IsTreeVisible(); }

    static void openFileOrTreeMenu(TfrmMain &main)
    {
        main.Command(main.PlayList().IsTreeVisible() ? MainCommand::TreeMenu : MainCommand::OpenFiles)
            .trigger();
    }

    // While recording, the play button plays the recorder's file.
    static void playOrPlayRecording(TfrmMain &main)
    {
        if (main.IsRecording())
            main.Recorder()->btnPlayClick();
        else
            main.Command(MainCommand::Play).trigger();
    }

    static void openWebsite(TfrmMain &)
    {
        // The site comes from an update server: a web address only.
        if (!SiteLocations().Website.empty())
            OpenWebLocation(SiteLocations().Website);
    }
};

namespace {

struct ButtonSpec {
    // Language string of the hint, and the one while the state is on (0: the same); a hint that
    // names the program formats its title in.
    int hint = 0;
    int hintOn = 0;
    bool hintNamesProgram = false;
    // The command a click triggers, or what a click does where that depends on the window's state;
    // neither: the button acts on press and release (volume) or not at all.
    std::optional<MainCommand> command = std::nullopt;
    void (*click)(TfrmMain &) = nullptr;
    // The state that shows the add-on face's picture on the button, and that picture up and pressed;
    // without one, a pressed button shows the pressed face.
    bool (*on)(TfrmMain &) = nullptr;
    const char *image = nullptr;
    const char *imagePressed = nullptr;
};

using A = FaceButtonActions;
using C = MainCommand;

// In the order of SkinButton; the number buttons trigger their channel commands.
const ButtonSpec kButtons[] = {
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {3, 0, false, C::PageUp},
    {4, 0, false, C::PageDown},
    {5, 0, false, C::MainMenu},
    {6, 0, false, C::Hide},
    {7, 0, true, C::Close},
    {8, 9, false, C::Record, nullptr, A::recording, "bRecord", "bRecord_Down"},
    {10, 0, false, {}, A::openFileOrTreeMenu},
    {11, 12, false, C::ShowPlayList, nullptr, A::playListHidden, "bPlayListFormHide",
     "bPlayListFormHide_Down"},
    {14, 13, false, C::Mute, nullptr, A::muted, "bMute", "bMute_Down"},
    {15, 0, false, C::Previous},
    {16, 0, false, C::Stop},
    {17, 0, false, C::Pause},
    {18, 0, false, {}, A::playOrPlayRecording, A::pausable, "bPlay", "bPlay_Down"},
    {19, 0, false, C::Next},
    {20},
    {21},
    {46, 47, false, C::SwitchMode, nullptr, A::listShown, "bMP3", "bMP3_Down"},
    {22, 0, true, C::About},
    {48, 0, false, {}, A::openWebsite},
    {49, 0, false, C::TalkingClock},
    {},
};
static_assert(std::size(kButtons) == kSkinButtonCount);
static_assert(std::tuple_size_v<std::remove_cv_t<decltype(kMainFormButtons)>> == kSkinButtonCount);

const ButtonSpec &spec(SkinButton button)
{
    return kButtons[static_cast<int>(button)];
}

} // namespace

QRect TfrmMain::buttonRect(SkinButton button) const
{
    return SkinDescription::rectOf(skin().description.MainFormButtons,
                                   kMainFormButtons[static_cast<int>(button)])
        .toQRect();
}

std::optional<SkinButton> TfrmMain::buttonAt(QPoint point) const
{
    for (int i = 0; i < kSkinButtonCount; ++i) {
        if (buttonRect(skinButtonAt(i)).contains(point))
            return skinButtonAt(i);
    }
    return std::nullopt;
}

const char *TfrmMain::buttonImage(SkinButton button, bool pressed)
{
    const ButtonSpec &b = spec(button);
    if (!b.on || !b.on(*this))
        return nullptr;
    return pressed ? b.imagePressed : b.image;
}

QString TfrmMain::buttonHint(SkinButton button)
{
    if (const int number = numberButtonIndex(button); number >= 0)
        return playList_->IsTreeVisible() ? lblNum[number].hint : QString();
    const ButtonSpec &b = spec(button);
    if (b.hint == 0)
        return {};
    const int hint = b.hintOn && b.on(*this) ? b.hintOn : b.hint;
    if (b.hintNamesProgram)
        return QString::fromStdString(
            LangFormat(hint, {QGuiApplication::applicationDisplayName().toStdString()}));
    return QString::fromStdString(LangStrings(hint));
}

void TfrmMain::SkinButtonClick(SkinButton button)
{
    if (const int number = numberButtonIndex(button); number >= 0)
        Command(channelCommand(number)).trigger();
    else if (const ButtonSpec &b = spec(button); b.command)
        Command(*b.command).trigger();
    else if (b.click)
        b.click(*this);
}

} // namespace ferlio
