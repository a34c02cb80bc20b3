// The skin buttons of the main window's face: for each its hint, what a click does, and the add-on
// face picture it shows while its state is on.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/lang_strings.h"
#include "foundation/open_url.h"
#include "foundation/skin.h"
#include "foundation/skin_description.h"
#include "playback/video/ferlio_video.h"
#include "recording/recorder_window.h"
#include "update/site_locations.h"

#include <QGuiApplication>

#include <iterator>
#include <tuple>
#include <type_traits>

namespace ferlio {

namespace {

struct ButtonSpec {
    // Language string of the hint, and the one while the state is on (0: the same); a hint that
    // names the program formats its title in.
    int hint = 0;
    int hintOn = 0;
    bool hintNamesProgram = false;
    // What a click does; null: the button acts on press and release (volume) or not at all.
    void (*click)(TfrmMain &, SkinButton) = nullptr;
    // The state that shows the add-on face's picture on the button, and that picture up and pressed;
    // without one, a pressed button shows the pressed face.
    bool (*on)(TfrmMain &) = nullptr;
    const char *image = nullptr;
    const char *imagePressed = nullptr;
};

template <void (TfrmMain::*command)()> void call(TfrmMain &main, SkinButton)
{
    (main.*command)();
}

void playNumber(TfrmMain &main, SkinButton button)
{
    main.PlayNumberButton(numberButtonIndex(button));
}

bool recording(TfrmMain &main)
{
    return main.IsRecording();
}

bool playListHidden(TfrmMain &main)
{
    return !main.PlayList().isVisible();
}

bool muted(TfrmMain &main)
{
    return main.Video().GetMute();
}

bool pausable(TfrmMain &main)
{
    return main.Video().CanPause();
}

bool listShown(TfrmMain &main)
{
    return !main.PlayList().IsTreeVisible();
}

constexpr ButtonSpec kNumber {0, 0, false, playNumber};

// In the order of SkinButton.
const ButtonSpec kButtons[] = {
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    kNumber,
    {3, 0, false, call<&TfrmMain::PageUp>},
    {4, 0, false, call<&TfrmMain::PageDown>},
    {5, 0, false, [](TfrmMain &main, SkinButton) { main.PopupMainMenu(); }},
    {6, 0, false, call<&TfrmMain::nHideClick>},
    {7, 0, true, call<&TfrmMain::CloseButtonClick>},
    {8, 9, false, call<&TfrmMain::ToggleRecord>, recording, "bRecord", "bRecord_Down"},
    {10, 0, false,
     [](TfrmMain &main, SkinButton) {
         if (!main.PlayList().IsTreeVisible())
             main.nOpenFilesClick();
         else
             main.PopupTreeMenu();
     }},
    {11, 12, false,
     [](TfrmMain &main, SkinButton) {
         main.Settings().PlayListVisible = !main.PlayList().isVisible();
         main.PlayList().setVisible(main.Settings().PlayListVisible);
         main.update();
     },
     playListHidden, "bPlayListFormHide", "bPlayListFormHide_Down"},
    {14, 13, false, call<&TfrmMain::nMuteClick>, muted, "bMute", "bMute_Down"},
    {15, 0, false, call<&TfrmMain::nPreviewClick>},
    {16, 0, false, call<&TfrmMain::nStopClick>},
    {17, 0, false, call<&TfrmMain::nPauseClick>},
    {18, 0, false,
     [](TfrmMain &main, SkinButton) {
         if (main.IsRecording())
             main.Recorder()->btnPlayClick();
         else
             main.nPlayClick();
     },
     pausable, "bPlay", "bPlay_Down"},
    {19, 0, false, call<&TfrmMain::nNextClick>},
    {20},
    {21},
    {46, 47, false, call<&TfrmMain::nSwitchModeClick>, listShown, "bMP3", "bMP3_Down"},
    {22, 0, true, call<&TfrmMain::nAboutClick>},
    {48, 0, false,
     [](TfrmMain &, SkinButton) {
         // The site comes from an update server: a web address only.
         if (!SiteLocations().Website.empty())
             OpenWebLocation(SiteLocations().Website);
     }},
    {49, 0, false, call<&TfrmMain::nTalkingClockClick>},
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
    if (const ButtonSpec &b = spec(button); b.click)
        b.click(*this, button);
}

} // namespace ferlio
