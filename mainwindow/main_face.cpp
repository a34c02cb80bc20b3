// The main window's face: painting from the skin, pressing the skin buttons, the three sliders, moving
// the window with a docked playlist window, and applying a skin.

#include "mainwindow/main_window.h"

#include "channels/playlist_window.h"
#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/main_face_skin.h"
#include "foundation/shared_routines.h"
#include "foundation/skin.h"
#include "foundation/skin_layout.h"
#include "foundation/skin_region.h"
#include "mainwindow/info_bar.h"
#include "mainwindow/main_face_slider.h"
#include "platform/ini/ini_file.h"
#include "platform/system/version_stamp.h"
#include "video/ferlio_video.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace ferlio {

namespace {

constexpr int kVolume = 0, kBalance = 1, kProgress = 2;
constexpr const char *kThumbs[3] = {"bVolumeMove", "bEquationMove", "bProgressMove"};

// The bar with the direction its thumb runs: the skin's layout rule decides the axis (what the
// shipped skins are drawn for), its Orientation the direction along it.
SliderSkin sliderSkin(const SkinDescription &d, int which)
{
    SliderSkin bar = which == kVolume ? d.VolumeBar : which == kBalance ? d.EquationBar : d.ProgressBar;
    const SliderLayout layout = which == kProgress ? ProgressSliderLayout(bar) : LevelSliderLayout(bar);
    if (layout == SliderLayout::Vertical)
        bar.Orientation = bar.Orientation == 2 ? 2 : 3;
    else
        bar.Orientation = bar.Orientation == 1 ? 1 : 0;
    return bar;
}

// The folder of a skin under the skins folder, its name matched without regard to case.
std::string skinFolder(const std::string &name)
{
    const QDir skins(QString::fromStdString(GetSkinsPath()));
    for (const QString &entry : skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return skins.filePath(entry).toStdString() + "/";
    }
    return GetSkinsPath() + name + "/";
}

} // namespace

const SkinData &TfrmMain::skin() const
{
    return SharedSkin()->current();
}

QRect TfrmMain::addFaceRect(const char *name) const
{
    return SkinDescription::rectOf(skin().description.AddFace, name).toQRect();
}

void TfrmMain::paintEvent(QPaintEvent *)
{
    if (!SharedSkin() || skin().mainFace.isNull())
        return;
    const SkinData &s = skin();
    const SkinDescription &d = s.description;
    const QImage &addFace = addFaceMasked_;
    QPainter p(this);
    auto copy = [&p](const QImage &from, const QRect &source, QPoint at) {
        if (!from.isNull() && !source.isEmpty())
            p.drawImage(at, from, source);
    };
    auto region = [&](const QImage &from, const QRect &r) { copy(from, r, r.topLeft()); };
    // The add-on face's picture on a button whose state is on.
    auto showOn = [&](SkinButton button) {
        if (const char *image = buttonImage(button, false))
            copy(addFace, addFaceRect(image), buttonRect(button).topLeft());
    };
    auto indicator = [&](TPlayIndicator kind) {
        const QRect play = d.sPlayState.toQRect(), sound = d.sSoundState.toQRect(),
                    rec = d.sRecordState.toQRect();
        switch (kind) {
        case piOpening:
            copy(addFace, addFaceRect("sReady"), play.topLeft());
            break;
        case piPlaying:
            region(s.mainFaceDown, play);
            showOn(SkinButton::Play);
            break;
        case piPaused:
            copy(addFace, addFaceRect("sPause"), play.topLeft());
            break;
        case piStopped:
            region(s.mainFace, play);
            region(s.mainFace, buttonRect(SkinButton::Play));
            break;
        case piSoundOn:
            region(s.mainFace, sound);
            break;
        case piMuted:
            region(s.mainFaceDown, sound);
            break;
        case piRecording:
            region(s.mainFaceDown, rec);
            break;
        case piNotRecording:
            region(s.mainFace, rec);
            break;
        }
    };

    p.drawImage(0, 0, s.mainFace);
    indicator(playState_);
    showOn(SkinButton::Mute);
    if (playback_->GetMute())
        indicator(piMuted);
    showOn(SkinButton::Mp3);
    showOn(SkinButton::PlayListForm);
    showOn(SkinButton::Record);
    if (IsRecording())
        indicator(piRecording);
    if (tmrDelay->isActive() && !trayClickPending_)
        region(s.mainFaceDown,
               buttonRect(pressed_ == SkinButton::AddVolume ? SkinButton::AddVolume : SkinButton::DecVolume));
    paintBars(p);
    for (int which = 0; which < 3; ++which)
        paintThumb(p, which);

    // The pressed button while the pointer stays on it.
    if (pressed_ && mouseDown_ && buttonRect(*pressed_).contains(mapFromGlobal(QCursor::pos()))) {
        const QRect r = buttonRect(*pressed_);
        if (const char *down = buttonImage(*pressed_, true))
            copy(addFace, addFaceRect(down), r.topLeft());
        else
            region(s.mainFaceDown, r);
        if (const int number = numberButtonIndex(*pressed_); number >= 0) {
            QLabel *label = lblNum[number].label;
            p.setFont(label->font());
            p.setPen(label->palette().color(QPalette::WindowText));
            p.drawText(label->geometry().translated(2, 2), Qt::AlignCenter, label->text());
        }
    }
}

void TfrmMain::paintBars(QPainter &p)
{
    const SkinData &s = skin();
    for (int which = 0; which < 3; ++which) {
        const SliderSkin bar = sliderSkin(s.description, which);
        const QRect b = bar.BoundsRect.toQRect(), t = thumbs_[which];
        if (b.isEmpty())
            continue;
        const bool progress = which == kProgress;
        const int mid = which == kBalance;
        QRect fill;
        switch (bar.Orientation) {
        case 1:
            fill = QRect(QPoint(progress ? t.right() + 1 : (mid ? t.center().x() : t.left()), b.top()),
                         b.bottomRight());
            break;
        case 2:
            fill = QRect(b.topLeft(),
                         QPoint(b.right(), progress ? t.top() - 1 : (mid ? t.center().y() : t.bottom())));
            break;
        case 3:
            fill = QRect(QPoint(b.left(), progress ? t.bottom() + 1 : (mid ? t.center().y() : t.top())),
                         b.bottomRight());
            break;
        default:
            fill = QRect(b.topLeft(),
                         QPoint(progress ? t.left() - 1 : (mid ? t.center().x() : t.right()), b.bottom()));
            break;
        }
        fill &= b;
        if (!fill.isEmpty())
            p.drawImage(fill.topLeft(), s.mainFaceDown, fill);
    }
}

void TfrmMain::paintThumb(QPainter &p, int which)
{
    const QRect t = thumbs_[which];
    if (t.isEmpty() || addFaceMasked_.isNull())
        return;
    const std::string name = std::string(kThumbs[which]) + (draggingSlider_ == which ? "_Down" : "");
    QRect source = addFaceRect(name.c_str());
    if (source.isEmpty())
        source = addFaceRect(kThumbs[which]);
    p.drawImage(t.topLeft(), addFaceMasked_, source);
}

void TfrmMain::DrawPlayState(TPlayIndicator kind)
{
    if (isPlayIndicator(kind))
        playState_ = kind;
    update();
}

void TfrmMain::placeThumb(int which, double fraction)
{
    const SliderSkin bar = sliderSkin(skin().description, which);
    thumbs_[which] =
        PlaceThumb(bar.Orientation, bar.BoundsRect.toQRect(), addFaceRect(kThumbs[which]).size(), fraction);
}

double TfrmMain::sliderFraction(int which) const
{
    const SliderSkin bar = sliderSkin(skin().description, which);
    return SliderFraction(bar.Orientation, bar.BoundsRect.toQRect(), thumbs_[which]);
}

void TfrmMain::PlaceVolumeSlide()
{
    placeThumb(kVolume, playback_->GetVolume() / 100.0);
    update();
}

void TfrmMain::PlaceBalanceSlide()
{
    placeThumb(kBalance, FractionFromBalance(playback_->GetBalance()));
    update();
}

void TfrmMain::SetProgressPosition(double fraction)
{
    if (draggingSlider_ == kProgress)
        return;
    const QRect before = thumbs_[kProgress];
    placeThumb(kProgress, fraction);
    if (before != thumbs_[kProgress] || fraction <= 0)
        update(sliderSkin(skin().description, kProgress).BoundsRect.toQRect());
}

void TfrmMain::showVolumeText(int volume)
{
    slblVolume->SetCaption(QString::fromStdString(LangFormat(27, {std::to_string(volume)})));
}

void TfrmMain::applySliderValue(int which, bool finalValue)
{
    const double fraction = sliderFraction(which);
    if (which == kVolume) {
        const int volume = static_cast<int>(std::lround(fraction * 100));
        showVolumeText(volume);
        playback_->SetVolume(volume);
    } else if (which == kBalance) {
        std::string text;
        const int balance = BalanceFromFraction(fraction, text);
        slblVolume->SetCaption(QString::fromStdString(text));
        playback_->SetBalance(balance);
    } else {
        playback_->SetSeekDragging(!finalValue);
        playback_->SeekTo(fraction);
    }
    update();
}

void TfrmMain::startSlider(int which, QPoint point)
{
    draggingSlider_ = which;
    dragOffset_ = point;
    if (which != kProgress) {
        slblVolume->SetCaption(QString());
        slblVolume->show();
        slblRadioName->hide();
    } else {
        playback_->SetSeekDragging(true);
    }
    update();
}

void TfrmMain::dragSlider(QPoint point)
{
    const int which = draggingSlider_;
    if (which == kProgress && !playback_->CanSeek())
        return;
    const SliderSkin bar = sliderSkin(skin().description, which);
    thumbs_[which] =
        MoveThumb(bar.Orientation, bar.BoundsRect.toQRect(), thumbs_[which], point - dragOffset_);
    dragOffset_ = point;
    // Keep the offset to the thumb where the thumb stopped at an end of the bar.
    applySliderValue(which, false);
}

void TfrmMain::endSlider()
{
    const int which = draggingSlider_;
    draggingSlider_ = -1;
    if (which == kProgress) {
        applySliderValue(kProgress, true);
    } else {
        slblVolume->hide();
        slblRadioName->show();
    }
    update();
}

bool TfrmMain::playListDocked() const
{
    const QRect m = geometry(), l = playList_->geometry();
    return l.x() == m.x() + m.width() || l.x() + l.width() == m.x() || l.y() == m.y() + m.height() ||
           l.y() + l.height() == m.y();
}

void TfrmMain::FacePress(QPoint point)
{
    mouseDown_ = true;
    for (int which = 0; which < 3; ++which) {
        const SliderSkin bar = sliderSkin(skin().description, which);
        const QRect b = bar.BoundsRect.toQRect();
        if (b.isEmpty() || !b.adjusted(0, 0, 1, 1).contains(point))
            continue;
        if (which == kProgress && !playback_->CanSeek())
            continue;
        if (thumbs_[which].contains(point)) {
            startSlider(which, point);
            return;
        }
        // A press beside the thumb jumps the thumb there at once.
        const QRect t = thumbs_[which];
        const QPoint delta = (bar.Orientation == 2 || bar.Orientation == 3) ? QPoint(0, point.y() - t.y())
                                                                            : QPoint(point.x() - t.x(), 0);
        startSlider(which, QPoint());
        dragOffset_ = QPoint();
        thumbs_[which] = MoveThumb(bar.Orientation, b, t, delta);
        applySliderValue(which, true);
        endSlider();
        mouseDown_ = false;
        return;
    }
    pressed_ = buttonAt(point);
    if (pressed_) {
        if (pressed_ == SkinButton::AddVolume || pressed_ == SkinButton::DecVolume) {
            volumeStepped_ = false;
            slblRadioName->hide();
            slblVolume->show();
            tmrDelay->start(100);
        }
        update();
        return;
    }
    // The face moves the window, and the playlist window with it when docked.
    moving_ = true;
    movingDocked_ = playList_->isVisible() && playListDocked();
    pressPoint_ = QCursor::pos();
}

void TfrmMain::FaceMove(QPoint point, bool buttonHeld)
{
    if (draggingSlider_ >= 0) {
        dragSlider(point);
        return;
    }
    if (moving_ && buttonHeld) {
        moveWithPlayList(QCursor::pos() - pressPoint_);
        pressPoint_ = QCursor::pos();
        return;
    }
    if (pressed_ && buttonHeld) {
        update(buttonRect(*pressed_));
        return;
    }
    if (buttonHeld)
        return;
    QString hint;
    const SkinDescription &d = skin().description;
    if (d.VolumeBar.BoundsRect.toQRect().contains(point))
        hint = QString::fromStdString(LangStrings(43));
    else if (d.EquationBar.BoundsRect.toQRect().contains(point))
        hint = QString::fromStdString(LangStrings(44));
    else if (d.ProgressBar.BoundsRect.toQRect().contains(point))
        hint = QString::fromStdString(LangStrings(45));
    else if (const std::optional<SkinButton> button = buttonAt(point))
        hint = buttonHint(*button);
    if (hint != faceHint_) {
        faceHint_ = hint;
        QToolTip::hideText();
    }
    // Shown by the application's hint timer once the pointer rests (the hint delays).
    const QString shown = settings_.ShowHint ? hint : QString();
    if (toolTip() != shown)
        setToolTip(shown);
}

void TfrmMain::FaceRelease(QPoint point)
{
    mouseDown_ = false;
    moving_ = false;
    if (draggingSlider_ >= 0) {
        endSlider();
        return;
    }
    if (!pressed_)
        return;
    const SkinButton button = *pressed_;
    pressed_.reset();
    if (button == SkinButton::AddVolume || button == SkinButton::DecVolume) {
        slblVolume->hide();
        slblRadioName->show();
        if (!trayClickPending_)
            tmrDelay->stop();
        // A click shorter than the repeat delay still steps once.
        if (!volumeStepped_ && buttonRect(button).contains(point))
            button == SkinButton::AddVolume ? nIncVolClick() : nDecVolClick();
    }
    update();
    if (buttonRect(button).contains(point))
        SkinButtonClick(button);
}

void TfrmMain::moveWithPlayList(QPoint delta)
{
    if (delta.isNull())
        return;
    move(pos() + delta);
    if (movingDocked_)
        playList_->move(playList_->pos() + delta);
}

void TfrmMain::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FacePress(event->position().toPoint());
}

void TfrmMain::mouseMoveEvent(QMouseEvent *event)
{
    FaceMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TfrmMain::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FaceRelease(event->position().toPoint());
}

void TfrmMain::tmrDelayTimer()
{
    if (trayClickPending_) {
        trayMiddleClick();
        return;
    }
    if (pressed_ == SkinButton::AddVolume)
        nIncVolClick();
    else if (pressed_ == SkinButton::DecVolume)
        nDecVolClick();
    else
        tmrDelay->stop();
    volumeStepped_ = true;
    update(skin().description.VolumeBar.BoundsRect.toQRect());
}

void TfrmMain::readSkinAhead()
{
    SharedSkin()->readAhead(skinFolder(ReadSkinName(platform::IniFile(GetUserIniFile()))));
}

bool TfrmMain::ApplySkin(const std::string &name)
{
    bool loaded = LoadSkin(skinFolder(name));
    if (loaded) {
        settings_.SkinName = name;
    } else {
        loaded = LoadSkin(GetDefaultSkinPath());
        settings_.SkinName = "Default";
    }
    if (loaded)
        applyLoadedSkin();
    else
        infoBar_->setGeometry(skin().description.InfoBar.toQRect());
    return loaded;
}

void TfrmMain::applyLoadedSkin()
{
    const SkinData &s = skin();
    // The add-on face's mask colour shows the face beneath.
    addFaceMasked_ = s.addFace.convertToFormat(QImage::Format_ARGB32);
    if (!addFaceMasked_.isNull() && s.description.ColorMask_Add.isValid()) {
        const QRgb mask = s.description.ColorMask_Add.rgb() | 0xff000000u;
        for (int y = 0; y < addFaceMasked_.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(addFaceMasked_.scanLine(y));
            for (int x = 0; x < addFaceMasked_.width(); ++x)
                if ((line[x] | 0xff000000u) == mask)
                    line[x] = 0;
        }
    }
    if (!s.mainFace.isNull()) {
        setFixedSize(s.mainFace.size());
        ApplyWindowRegion(this, MainFormRegion(s));
        MainFaceControls controls;
        controls.nameLabel = slblRadioName;
        controls.volumeLabel = slblVolume;
        controls.stateLabel = slblState;
        controls.speedLabel = slblSpeed;
        controls.elapsedLabel = slblElapsed;
        controls.clockLabel = slblClock;
        for (int i = 0; i < 10; ++i)
            controls.numLabels[i] = lblNum[i].label;
        controls.elapsedPanel = dpElapsed;
        controls.clockPanel = dpClock;
        ApplyMainFaceSkin(s, controls);
        PlaceVolumeSlide();
        PlaceBalanceSlide();
        placeThumb(kProgress, 0);
        placeVersionLabel();
    }
    infoBar_->setGeometry(s.description.InfoBar.toQRect());
    update();
}

void TfrmMain::alignPlayList()
{
    playList_->move(PlayListFormPosition(geometry(), playList_->size(), skin().description.PlayListFormAlign,
                                         playList_->pos()));
}

void TfrmMain::placeVersionLabel()
{
    QLabel *first = lblNum[0].label;
    QFont font = lblVersion->font();
    font.setPointSize(8);
    lblVersion->setFont(font);
    QPalette palette = lblVersion->palette();
    palette.setColor(QPalette::WindowText, first->palette().color(QPalette::WindowText));
    palette.setColor(QPalette::Window, first->palette().color(QPalette::Window));
    lblVersion->setPalette(palette);
    // The running program's own version is compiled in: no need to read the executable back.
    lblVersion->setText(QString::fromStdString(platform::programVersion()));
    lblVersion->adjustSize();
    lblVersion->move(width() - lblVersion->width() - 20, height() - lblVersion->height() - 10);
    // A skin without room there keeps its buttons clickable.
    bool free = !lblVersion->text().isEmpty();
    for (int i = 0; i < kSkinButtonCount && free; ++i)
        free = !buttonRect(skinButtonAt(i)).intersects(lblVersion->geometry());
    lblVersion->setVisible(free);
}

} // namespace ferlio
