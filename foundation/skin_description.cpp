/*
 * Turns the text values of a skin.ini into a typed SkinDescription. SkinReader looks a key up,
 * converts its text and falls back to a default or a limit, noting values it could not take as
 * written. ReadSkinDescription goes through the sections with one such reader; the label sections
 * go through ReadScrollLabelStyle, which makes its own reader over the same table and the same
 * problem list, so the notes gather in reading order. The number labels are derived from the
 * button table, which therefore has to be filled first.
 */
#include "foundation/skin_description.h"

#include "foundation/skin_ini.h"
#include "platform/ini/ini_file.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <climits>

namespace ferlio {

// Each name is both the key looked up in [MainForm] and the key in MainFormButtons. bNum1 to
// bNum10 have to stay, because the default number labels are taken from them.
const std::array<const char *, 31> kMainFormButtons = {
    "bNum1",      "bNum2",      "bNum3",  "bNum4",   "bNum5",     "bNum6",
    "bNum7",      "bNum8",      "bNum9",  "bNum10",  "bPageUp",   "bPageDown",
    "bMainMenu",  "bHide",      "bClose", "bRecord", "bOpenFile", "bPlayListFormShow",
    "bMute",      "bPrevious",  "bStop",  "bPause",  "bPlay",     "bNext",
    "bAddVolume", "bDecVolume", "bMP3",   "bAbout",  "bWebsite",  "bVoiceClock",
    "bMulti"};

// A name and its _Down partner are separate entries, and neither stands in for the other: a skin
// that gives only bPlay gets a zero rectangle for bPlay_Down.
const std::array<const char *, 29> kAddFaceRects = {"bRecord",
                                                    "bRecord_Down",
                                                    "bPlay",
                                                    "bPlay_Down",
                                                    "bMute",
                                                    "bMute_Down",
                                                    "bMP3",
                                                    "bMP3_Down",
                                                    "bPlayListFormHide",
                                                    "bPlayListFormHide_Down",
                                                    "bVolumeMove",
                                                    "bVolumeMove_Down",
                                                    "bEquationMove",
                                                    "bEquationMove_Down",
                                                    "bProgressMove",
                                                    "bProgressMove_Down",
                                                    "sReady",
                                                    "sPause",
                                                    "bScrollMove",
                                                    "bScrollMove_Down",
                                                    "bAddRadio_Down",
                                                    "bAddGroup_Down",
                                                    "bModify_Down",
                                                    "bDel_Down",
                                                    "bFind_Down",
                                                    "bSetChannel_Down",
                                                    "bPlayListFormClose_Down",
                                                    "bScrollUp_Down",
                                                    "bScrollDown_Down"};

// A new name needs the array size raised here and in the header's extern declaration. A size
// larger than the list would leave null pointers at the end, and rects makes a std::string of each
// entry.
const std::array<const char *, 14> kPlayListFrame = {
    "top_left",    "top_left_tile",      "top_middle_title",  "top_right_tile", "top_right",
    "bottom_left", "bottom_middle_tile", "bottom_right",      "left_top",       "left_middle_tile",
    "left_bottom", "right_top",          "right_middle_tile", "right_bottom"};

const std::array<const char *, 9> kPlayListButtons = {
    "bAddRadio",   "bAddGroup",          "bModify",   "bDel",       "bFind",
    "bSetChannel", "bPlayListFormClose", "bScrollUp", "bScrollDown"};

namespace {

// Reads values with their defaults and notes each value that is not what the format says (it is
// given its default or kept in range instead), so that the loader can log them.
class SkinReader {
public:
    // Both arguments are kept by reference or pointer, so they must outlive the reader. With a
    // null problems nothing is noted.
    SkinReader(const SkinIni &ini, std::vector<std::string> *problems) : ini_(ini), problems_(problems) {}

    std::string text(const char *section, const std::string &key, const char *def) const
    {
        return ini_.text(section, key, def);
    }
    QString qtext(const char *section, const char *key, const QString &def) const
    {
        // A key that is present but empty counts as given, so "FontName=" yields an empty name and
        // not def. The bytes are taken as UTF-8.
        const std::string *value = ini_.find(section, key);
        return value ? QString::fromStdString(*value) : def;
    }
    // A missing or bad value gives def; one outside lo..hi is brought into it.
    int integer(const char *section, const char *key, int def, int lo = INT_MIN, int hi = INT_MAX) const
    {
        const std::string *raw = ini_.find(section, key);
        // An empty value counts as missing and is not noted: "StepNum=" quietly gives 40.
        if (!raw || raw->empty())
            return def;
        const std::optional<int> value = platform::parseIniInteger(*raw);
        if (!value) {
            note(section, key, *raw);
            return def;
        }
        // A number out of range is noted but still used, at the nearer limit: FontSize=500 gives
        // 200, where text that does not parse gives def.
        if (*value < lo || *value > hi) {
            note(section, key, *raw);
            return std::clamp(*value, lo, hi);
        }
        return *value;
    }
    // Skins write "true" and "false" as well as numbers.
    bool flag(const char *section, const char *key, bool def) const
    {
        const std::string *raw = ini_.find(section, key);
        if (!raw)
            return def;
        // Lowered first, so "True" and "TRUE" match as well. Of numbers, 0 is false and the rest,
        // 2 or -1 for instance, are true. Other text gives def and, unlike in integer, is not
        // noted.
        const std::string value = platform::lowerAscii(*raw);
        if (value == "true")
            return true;
        if (value == "false")
            return false;
        const std::optional<int> number = platform::parseIniInteger(value);
        return number ? *number != 0 : def;
    }
    SkinRect rect(const char *section, const std::string &key) const
    {
        const std::string *raw = ini_.find(section, key);
        if (!raw)
            return SkinRect();
        bool clean = true;
        // The rectangle StrToRect made is returned even when it reports the text as not clean; the
        // report only adds a note. A missing key gives a zero rectangle without one.
        const SkinRect rect = StrToRect(*raw, &clean);
        if (!clean)
            note(section, key, *raw);
        return rect;
    }
    QColor color(const char *section, const char *key, const char *def) const
    {
        const std::string *raw = ini_.find(section, key);
        bool clean = true;
        // The default passes through the same parser as the skin's own text, so def has to be
        // written in the form a skin would use, such as "255,0,255".
        const QColor color = RGBStrToColor(raw ? std::string_view(*raw) : std::string_view(def), &clean);
        if (!clean)
            note(section, key, raw ? *raw : def);
        return color;
    }
    // For keys whose absence means something other than a zero rectangle, which rect alone cannot
    // tell apart.
    bool exists(const char *section, const std::string &key) const
    {
        return ini_.find(section, key) != nullptr;
    }

    // Makes an entry for each name, with a zero rectangle where the skin lacks the key, so the
    // table has the same keys whatever the skin says.
    template <size_t N>
    std::map<std::string, SkinRect> rects(const char *section, const std::array<const char *, N> &names) const
    {
        std::map<std::string, SkinRect> table;
        for (const char *name : names)
            table[name] = rect(section, name);
        return table;
    }

private:
    void note(const char *section, const std::string &key, const std::string &raw) const
    {
        // Only the first 40 bytes of the value are kept, so one overlong line cannot swell the
        // list.
        if (problems_)
            problems_->push_back(std::string("[") + section + "] " + key + "=" + raw.substr(0, 40));
    }

    const SkinIni &ini_;
    std::vector<std::string> *problems_;
};

// Font sizes a window can show, in points.
constexpr int kMinFontSize = 1, kMaxFontSize = 200;

// Serves [Tree] and [List] alike. Only the font name and size default to the context; the colours
// fall back to fixed values, written as skin text.
ListSkin readListSkin(const SkinReader &r, const char *section, const SkinReadContext &context)
{
    ListSkin skin;
    skin.FontName = r.qtext(section, "FontName", context.hintFontName);
    skin.FontSize = r.integer(section, "FontSize", context.hintFontSize, kMinFontSize, kMaxFontSize);
    skin.FontColor = r.color(section, "FontColor", "0,0,0");
    skin.Color = r.color(section, "Color", "255,255,255");
    skin.PlayingItemFontColor = r.color(section, "PlayingItemFontColor", "0,174,239");
    skin.SelectedItemFontColor = r.color(section, "SelectedItemFontColor", "255,255,255");
    skin.SelectedItemBackColor = r.color(section, "SelectedItemBackColor", "8,36,107");
    skin.Rect = r.rect(section, "Rect");
    return skin;
}

// Orientation is passed on as read, without a range, because its meaning depends on the slider:
// LevelSliderLayout takes 3 as horizontal, ProgressSliderLayout as centred.
SliderSkin readSlider(const SkinReader &r, const char *section)
{
    return SliderSkin {r.rect(section, "BoundsRect"), r.integer(section, "Orientation", 0)};
}

} // namespace

SkinRect SkinDescription::rectOf(const std::map<std::string, SkinRect> &table, const std::string &name)
{
    // Looked up with find because [] would add an entry for an unknown name and cannot be used on
    // a const table. The result is a copy, so a caller may shift it without changing the table.
    const auto found = table.find(name);
    return found != table.end() ? found->second : SkinRect();
}

ScrollLabelStyle ReadScrollLabelStyle(const SkinIni &ini, const std::string &sectionName,
                                      const SkinReadContext &context, std::vector<std::string> *problems)
{
    const SkinReader r(ini, problems);
    const char *section = sectionName.c_str();
    ScrollLabelStyle style;
    style.BoundsRect = r.rect(section, "BoundsRect");
    const int alignment = r.integer(section, "Alignment", 0);
    // Numbers other than 1 and 2 mean left. They are not noted, since integer is given no range
    // here.
    style.Alignment = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
    style.FontName = r.qtext(section, "FontName", context.hintFontName);
    style.FontSize = r.integer(section, "FontSize", context.hintFontSize, kMinFontSize, kMaxFontSize);
    style.FontColor = r.color(section, "FontColor", "0,0,0");
    // Only 1 means bold here, so 2 leaves it off. NumsFontBold goes through flag instead, where 2
    // turns it on.
    style.FontBold = r.integer(section, "FontBold", 0) == 1;
    // The key in the file is "Elipses", with one l, unlike the field. Renaming it here would lose
    // the setting of skins that write it this way.
    style.Ellipses = r.flag(section, "Elipses", false);
    const int drawType = r.integer(section, "DrawType", 0);
    style.DrawType = drawType == 1   ? TDrawType::dtLowered
                     : drawType == 2 ? TDrawType::dtRaised
                     : drawType == 3 ? TDrawType::dtShadow
                                     : TDrawType::dtNone;
    style.ShadowOffset = r.integer(section, "ShadowOffset", 1, -50, 50);
    style.ShadowColor = r.color(section, "ShadowColor", "255,255,255");
    // The lower limit holds for small and negative values too: ScrollDelay=0 becomes 10 and is
    // noted.
    style.ScrollDelay = r.integer(section, "ScrollDelay", 150, 10, 60000);
    style.ScrollStep = r.integer(section, "ScrollStep", 3, 0, 1000);
    style.ScrollRepeatDelay = r.integer(section, "ScrollRepeatDelay", 0, 0, 100000);
    style.AutoScroll = r.integer(section, "AutoScroll", 0);
    // The default and the fallback differ: a missing key gives 1, right to left, while a number
    // outside 1 to 3, such as 0, ends as left to right.
    const int mode = r.integer(section, "ScrollMode", 1);
    style.ScrollMode = mode == 1   ? TScrollMode::smRightToLeft
                       : mode == 2 ? TScrollMode::smTopToBottom
                       : mode == 3 ? TScrollMode::smBottomToTop
                                   : TScrollMode::smLeftToRight;
    return style;
}

SkinDescription ReadSkinDescription(const SkinIni &ini, const SkinReadContext &context,
                                    std::vector<std::string> *problems)
{
    const SkinReader r(ini, problems);
    SkinDescription d;
    // For the file names, too, an empty value counts as given: "Face_Nums=" stays empty and does
    // not turn into nums.bmp.
    d.Face_MainForm = r.text("Skin", "Face_MainForm", "main.bmp");
    d.Face_PlayListForm = r.text("Skin", "Face_PlayListForm", "playlist.bmp");
    d.Face_MainForm_Down = r.text("Skin", "Face_MainForm_Down", "main_down.bmp");
    d.Face_Add = r.text("Skin", "Face_Add", "add.bmp");
    d.Face_Nums = r.text("Skin", "Face_Nums", "nums.bmp");
    d.Face_ClockNums = r.text("Skin", "Face_ClockNums", "nums_clock.bmp");
    d.ColorMask_Add = r.color("Skin", "ColorMask_Add", "255,255,255");
    d.PlayListFormCanZoom = r.flag("Skin", "PlayListFormCanZoom", true);
    d.CropRegionType_MainForm = r.integer("Skin", "CropRegionType_MainForm", 1);
    d.NotCropRegion_MainForm = r.rect("Skin", "NotCropRegion_MainForm");
    d.ColorMask_MainForm = r.color("Skin", "ColorMask_MainForm", "255,255,255");
    // The playlist's mask defaults to magenta, where the main window's defaults to white, so a
    // skin that names neither has different colours cut from its two windows.
    d.ColorMask_PlayListForm = r.color("Skin", "ColorMask_PlayListForm", "255,0,255");
    d.NotCropRegion_PlayListForm = r.rect("Skin", "NotCropRegion_PlayListForm");
    d.CropRegionType_PlayListForm = r.integer("Skin", "CropRegionType_PlayListForm", 1);
    d.MoveResizeStyle = r.integer("Skin", "MoveResizeStyle", context.moveResizeStyle);
    d.LockPlayListForm = r.flag("Skin", "LockPlayListForm", context.lockPlayListForm);
    d.PlayListFormAlign = r.integer("Skin", "PlayListFormAlign", 0);

    // Must come before the NumLabels loop below, which looks the bNum rectangles up in this table.
    d.MainFormButtons = r.rects("MainForm", kMainFormButtons);
    d.InfoBar = r.rect("MainForm", "InfoBar");
    d.StepNum = r.integer("MainForm", "StepNum", 40, 0, 10000);
    d.sPlayState = r.rect("MainForm", "sPlayState");
    d.sSoundState = r.rect("MainForm", "sSoundState");
    d.sRecordState = r.rect("MainForm", "sRecordState");
    for (int i = 1; i <= 10; ++i) {
        // Keys count from 1 and the array from 0. With bNum3 at left 10 and top 20, NumLabels[2]
        // starts at 11, 21; right and bottom stay, so the label is one pixel narrower and lower
        // than its button. A NumLabel3 in the file replaces this altogether, even with a zero
        // rectangle, because exists asks only for the key.
        const std::string key = "NumLabel" + std::to_string(i);
        SkinRect rect = SkinDescription::rectOf(d.MainFormButtons, "bNum" + std::to_string(i));
        rect.left += 1;
        rect.top += 1;
        d.NumLabels[i - 1] = r.exists("MainForm", key) ? r.rect("MainForm", key) : rect;
    }
    // Left without a value when the key is absent, so that users of the description can tell a
    // panel that was not given from one with a zero rectangle.
    if (r.exists("MainForm", "sElapsedTime"))
        d.sElapsedTime = r.rect("MainForm", "sElapsedTime");
    if (r.exists("MainForm", "sClock"))
        d.sClock = r.rect("MainForm", "sClock");
    d.NumsFontName = r.qtext("MainForm", "NumsFontName", context.hintFontName);
    d.NumsFontSize = r.integer("MainForm", "NumsFontSize", context.hintFontSize, kMinFontSize, kMaxFontSize);
    d.NumsFontColor = r.color("MainForm", "NumsFontColor", "0,0,0");
    d.NumsFontBold = r.flag("MainForm", "NumsFontBold", true);

    d.AddFace = r.rects("AddFace", kAddFaceRects);
    d.VolumeBar = readSlider(r, "VolumeBar");
    d.EquationBar = readSlider(r, "EquationBar");
    d.ProgressBar = readSlider(r, "ProgressBar");

    d.PlayListFrame = r.rects("PlayListForm", kPlayListFrame);
    d.PlayListButtons = r.rects("PlayListForm", kPlayListButtons);
    d.ScrollBarOrbit = r.rect("PlayListForm", "ScrollBarOrbit");
    // Only a number from the file is brought into 0 to 10000. The default, the playlist window's
    // size in the context, is returned as it is.
    d.FormMinWidth = r.integer("PlayListForm", "FormMinWidth", context.playListFormSize.width(), 0, 10000);
    d.FormMinHeight = r.integer("PlayListForm", "FormMinHeight", context.playListFormSize.height(), 0, 10000);
    d.ZoomMove = r.rect("PlayListForm", "ZoomMove");

    d.Tree = readListSkin(r, "Tree", context);
    d.List = readListSkin(r, "List", context);
    d.NameLabel = ReadScrollLabelStyle(ini, "NameLabel", context, problems);
    d.StateLabel = ReadScrollLabelStyle(ini, "StateLabel", context, problems);
    d.SpeedLabel = ReadScrollLabelStyle(ini, "SpeedLabel", context, problems);
    d.ElapsedLabel = ReadScrollLabelStyle(ini, "ElapsedLabel", context, problems);
    d.ClockLabel = ReadScrollLabelStyle(ini, "ClockLabel", context, problems);
    return d;
}

} // namespace ferlio
