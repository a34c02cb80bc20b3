/*
 * Carries the values of a loaded skin over to the controls on the main window's face.
 * ApplyMainFaceSkin styles the scrolling labels through ApplyScrollLabelStyle, then the digit
 * panels, then the number labels, which share one font. LoadScrollLabelSkin takes the same styling
 * path for a single label, with a style read straight from a skin file. Numbers that could upset a
 * control are clamped on the way.
 */
#include "foundation/main_face_skin.h"

#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/skin.h"
#include "foundation/skin_ini.h"

#include <QLabel>

#include <algorithm>

namespace ferlio {

namespace {

// Font sizes from a skin are kept to what a window can show.
int fontSize(int points)
{
    // QFont does not accept a point size of 0 or less, so the lower bound is 1.
    return std::clamp(points, 1, 200);
}

// A skin without a rectangle for the panel hides it and leaves its other settings as they were. A
// null digits image leaves the panel with the digits it already has.
void placeDigitsPanel(TDigitsPanel *panel, const std::optional<SkinRect> &rect, const QImage &digits,
                      const QImage &face)
{
    if (!panel)
        return;
    panel->setVisible(rect.has_value());
    if (!rect)
        return;
    const QRect r = rect->toQRect();
    panel->setGeometry(r);
    if (!digits.isNull())
        panel->SetDigits(digits);
    // The face shows through: no bevels over a skin.
    panel->SetBevels(TBevelKind::bvNone, TBevelKind::bvNone, 0);
    panel->SetTransparent(true);
    // The rectangle that places the panel also selects the part of the face behind it, so both
    // must use the face's coordinates.
    panel->SetBackBitmap(face, r);
}

} // namespace

void ApplyScrollLabelStyle(TScrollLabel &label, const ScrollLabelStyle &style, const QImage &face)
{
    const QRect rect = style.BoundsRect.toQRect();
    label.setGeometry(rect);
    label.SetAlignment(style.Alignment | Qt::AlignVCenter);
    // Starting from the label's present font means that a style without a font name keeps the
    // current family.
    QFont font = label.font();
    if (!style.FontName.isEmpty())
        font.setFamily(style.FontName);
    font.setPointSize(fontSize(style.FontSize));
    font.setBold(style.FontBold);
    label.setFont(font);
    label.SetFontColor(style.FontColor);
    label.SetEllipses(style.Ellipses);
    label.SetDrawType(style.DrawType);
    // Skin numbers are forced into range here: a scroll delay of 0 becomes 10, and a shadow offset
    // of -80 becomes -50.
    label.SetShadowOffset(std::clamp(style.ShadowOffset, -50, 50));
    label.SetShadowColor(style.ShadowColor);
    label.SetScrollDelay(std::clamp(style.ScrollDelay, 10, 60000));
    label.SetScrollStep(std::clamp(style.ScrollStep, 0, 1000));
    label.SetRepeatDelay(std::clamp(style.ScrollRepeatDelay, 0, 100000));
    // The two switches exclude each other: 1 turns on the automatic one, 2 the plain one, and any
    // other value turns both off.
    label.SetScrollAuto(style.AutoScroll == 1);
    label.SetScroll(style.AutoScroll == 2);
    label.SetScrollMode(style.ScrollMode);
    label.SetBackBmp(face);
    label.SetBackRect(rect);
}

void LoadScrollLabelSkin(TScrollLabel &label, const platform::IniFile &skinFile, const std::string &section,
                         const SkinReadContext &context, const QImage &face)
{
    ApplyScrollLabelStyle(label, ReadScrollLabelStyle(SkinIni(skinFile), section, context), face);
}

void ApplyMainFaceSkin(const SkinData &skin, const MainFaceControls &controls)
{
    const SkinDescription &d = skin.description;
    // The volume label takes the name label's style, rectangle included, so the two lie on the
    // same spot.
    const std::pair<TScrollLabel *, const ScrollLabelStyle *> labels[] = {
        {controls.nameLabel, &d.NameLabel},       {controls.volumeLabel, &d.NameLabel},
        {controls.stateLabel, &d.StateLabel},     {controls.speedLabel, &d.SpeedLabel},
        {controls.elapsedLabel, &d.ElapsedLabel}, {controls.clockLabel, &d.ClockLabel}};
    for (const auto &[label, style] : labels) {
        if (label)
            ApplyScrollLabelStyle(*label, *style, skin.mainFace);
    }
    placeDigitsPanel(controls.elapsedPanel, d.sElapsedTime, skin.nums, skin.mainFace);
    placeDigitsPanel(controls.clockPanel, d.sClock, skin.clockNums, skin.mainFace);

    QFont numsFont;
    if (QLabel *first = controls.numLabels[0]) {
        // The base is the window's font rather than the label's own, so a family set by an earlier
        // skin does not carry over when the new one names none.
        numsFont = first->window()->font();
        if (!d.NumsFontName.isEmpty())
            numsFont.setFamily(d.NumsFontName);
        numsFont.setPointSize(fontSize(d.NumsFontSize));
        numsFont.setBold(d.NumsFontBold);
    }
    // Label i takes rectangle i, so the skin's list needs an entry for each of the ten positions,
    // even where the label is null.
    for (size_t i = 0; i < controls.numLabels.size(); ++i) {
        QLabel *label = controls.numLabels[i];
        if (!label)
            continue;
        label->setGeometry(d.NumLabels[i].toQRect());
        label->setFont(numsFont);
        // Only the text colour is replaced in a copy of the palette; the label's other colours
        // stay.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, d.NumsFontColor);
        label->setPalette(palette);
    }
}

} // namespace ferlio
