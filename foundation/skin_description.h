#pragma once

// What skin.ini says, every key of its vocabulary with its default, before any file is loaded.
// Rectangles and colours follow skin_values.h. Reading never fails: a missing or bad value gives
// the default. Any thread (the defaults that come from the screen's hint font are given in the
// context).

#include "foundation/controls/scroll_label.h"
#include "foundation/skin_values.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ferlio {

class SkinIni;

// The style of one scrolling label ([NameLabel], [StateLabel], ...).
struct ScrollLabelStyle {
    SkinRect BoundsRect;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString FontName;
    int FontSize = 9;
    QColor FontColor = Qt::black;
    bool FontBold = false;
    bool Ellipses = false;
    TDrawType DrawType = TDrawType::dtNone;
    int ShadowOffset = 1;
    QColor ShadowColor = Qt::white;
    int ScrollDelay = 150;
    int ScrollStep = 3;
    int ScrollRepeatDelay = 0;
    // 0 no scrolling, 1 only when the text is wider than the label, 2 always.
    int AutoScroll = 0;
    TScrollMode ScrollMode = TScrollMode::smRightToLeft;
};

// [VolumeBar], [EquationBar], [ProgressBar].
struct SliderSkin {
    SkinRect BoundsRect;
    int Orientation = 0;
};

// [Tree], [List].
struct ListSkin {
    QString FontName;
    int FontSize = 9;
    QColor FontColor = Qt::black;
    QColor Color = Qt::white;
    QColor PlayingItemFontColor = QColor(0, 174, 239);
    QColor SelectedItemFontColor = Qt::white;
    QColor SelectedItemBackColor = QColor(8, 36, 107);
    SkinRect Rect;
};

// Values that default to what is in force when the skin is read.
struct SkinReadContext {
    QString hintFontName;
    int hintFontSize = 9;
    int moveResizeStyle = 0;
    bool lockPlayListForm = false;
    QSize playListFormSize;
};

struct SkinDescription {
    // [Skin]
    std::string Face_MainForm, Face_PlayListForm, Face_MainForm_Down, Face_Add, Face_Nums, Face_ClockNums;
    QColor ColorMask_Add, ColorMask_MainForm, ColorMask_PlayListForm;
    bool PlayListFormCanZoom = true;
    int CropRegionType_MainForm = 1;
    SkinRect NotCropRegion_MainForm;
    SkinRect NotCropRegion_PlayListForm;
    int CropRegionType_PlayListForm = 1;
    int MoveResizeStyle = 0;
    bool LockPlayListForm = false;
    int PlayListFormAlign = 0;

    // [MainForm]: the buttons of kMainFormButtons, by name.
    std::map<std::string, SkinRect> MainFormButtons;
    SkinRect InfoBar;
    int StepNum = 40;
    SkinRect sPlayState, sSoundState, sRecordState;
    // NumLabel<i>, or the rectangle of bNum<i> moved one pixel in at its left and top.
    std::array<SkinRect, 10> NumLabels;
    std::optional<SkinRect> sElapsedTime, sClock;
    QString NumsFontName;
    int NumsFontSize = 9;
    QColor NumsFontColor = Qt::black;
    bool NumsFontBold = true;

    // [AddFace], by name (kAddFaceRects).
    std::map<std::string, SkinRect> AddFace;
    SliderSkin VolumeBar, EquationBar, ProgressBar;

    // [PlayListForm]: frame pieces and buttons, by name (kPlayListFrame, kPlayListButtons).
    std::map<std::string, SkinRect> PlayListFrame;
    std::map<std::string, SkinRect> PlayListButtons;
    SkinRect ScrollBarOrbit;
    int FormMinWidth = 0, FormMinHeight = 0;
    SkinRect ZoomMove;

    ListSkin Tree, List;
    ScrollLabelStyle NameLabel, StateLabel, SpeedLabel, ElapsedLabel, ClockLabel;

    // The rectangle of name in one of the tables above; zero when absent.
    static SkinRect rectOf(const std::map<std::string, SkinRect> &table, const std::string &name);
};

extern const std::array<const char *, 31> kMainFormButtons;
extern const std::array<const char *, 29> kAddFaceRects;
extern const std::array<const char *, 14> kPlayListFrame;
extern const std::array<const char *, 9> kPlayListButtons;

// Values that do not follow their format get their default, and numbers are kept in a range a
// window can use (font sizes 1 to 200 points, scroll delays 10 ms to 60 s, steps 0 to 1000 pixels);
// each such value is added to problems, when given, as "[section] key=value".
SkinDescription ReadSkinDescription(const SkinIni &ini, const SkinReadContext &context,
                                    std::vector<std::string> *problems = nullptr);

// One label style; defaults as for ReadSkinDescription.
ScrollLabelStyle ReadScrollLabelStyle(const SkinIni &ini, const std::string &section,
                                      const SkinReadContext &context,
                                      std::vector<std::string> *problems = nullptr);

} // namespace ferlio
