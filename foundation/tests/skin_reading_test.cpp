// What a skin reads as, written out whole: every value of the description, every value noted as bad and
// the size and format of every bitmap, so that a change to how skins are read shows any difference.

#include "foundation/app_paths.h"
#include "foundation/skin.h"
#include "foundation/skin_ini.h"
#include "platform/ini/ini_file.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace ferlio {
namespace {

// Dump::add picks one of these overloads by type. It is a template, and argument-dependent lookup
// doesn't search this unnamed namespace, so a new overload has to be declared above Dump.
std::string text(const SkinRect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string text(const QColor &c)
{
    return c.name(QColor::HexArgb).toStdString();
}

// The quotes make empty values and blanks at the ends visible in a dump.
std::string text(const QString &s)
{
    return "'" + s.toStdString() + "'";
}

std::string text(const std::string &s)
{
    return "'" + s + "'";
}

// A string literal would land here, since turning a pointer into bool ranks above building a
// std::string. Pass a std::string instead.
std::string text(bool b)
{
    return b ? "true" : "false";
}

std::string text(int i)
{
    return std::to_string(i);
}

// Keeps an absent rectangle, none, apart from an empty one, 0,0,0,0. The SkinRect overload must
// stay above: without it *r would convert back to an optional and the function would call itself.
std::string text(const std::optional<SkinRect> &r)
{
    return r ? text(*r) : "none";
}

// Pixels are compared with the files' own pictures (FacesAreTheFilesPictures), not written here: the
// shipped skin is drawn at build time, and drawing may differ in its last bits between processors.
std::string text(const QImage &image)
{
    if (image.isNull())
        return "null";
    return std::to_string(image.width()) + "x" + std::to_string(image.height()) + " format " +
           std::to_string(int(image.format()));
}

// Collects name=value lines in the order of the calls. Lines are later compared by position, so
// that order is part of the result.
class Dump {
public:
    template <typename T> void add(const std::string &name, const T &value)
    {
        lines.push_back(name + "=" + text(value));
    }
    void addRects(const std::string &prefix, const std::map<std::string, SkinRect> &table)
    {
        // A map runs in key order, so the lines don't depend on the order in which the entries
        // were read.
        for (const auto &[name, rect] : table)
            add(prefix + name, rect);
    }
    // Enumerations are written as the numbers the program holds, which may differ from the file's:
    // Alignment=1 in a skin.ini appears as 4, while 2 appears as 2.
    void addLabel(const std::string &prefix, const ScrollLabelStyle &s)
    {
        add(prefix + "BoundsRect", s.BoundsRect);
        add(prefix + "Alignment", int(s.Alignment));
        add(prefix + "FontName", s.FontName);
        add(prefix + "FontSize", s.FontSize);
        add(prefix + "FontColor", s.FontColor);
        add(prefix + "FontBold", s.FontBold);
        add(prefix + "Ellipses", s.Ellipses);
        add(prefix + "DrawType", int(s.DrawType));
        add(prefix + "ShadowOffset", s.ShadowOffset);
        add(prefix + "ShadowColor", s.ShadowColor);
        add(prefix + "ScrollDelay", s.ScrollDelay);
        add(prefix + "ScrollStep", s.ScrollStep);
        add(prefix + "ScrollRepeatDelay", s.ScrollRepeatDelay);
        add(prefix + "AutoScroll", s.AutoScroll);
        add(prefix + "ScrollMode", int(s.ScrollMode));
    }
    void addList(const std::string &prefix, const ListSkin &s)
    {
        add(prefix + "FontName", s.FontName);
        add(prefix + "FontSize", s.FontSize);
        add(prefix + "FontColor", s.FontColor);
        add(prefix + "Color", s.Color);
        add(prefix + "PlayingItemFontColor", s.PlayingItemFontColor);
        add(prefix + "SelectedItemFontColor", s.SelectedItemFontColor);
        add(prefix + "SelectedItemBackColor", s.SelectedItemBackColor);
        add(prefix + "Rect", s.Rect);
    }
    void addSlider(const std::string &prefix, const SliderSkin &s)
    {
        add(prefix + "BoundsRect", s.BoundsRect);
        add(prefix + "Orientation", s.Orientation);
    }

    std::vector<std::string> lines;
};

// Fixes the order of the lines in default_skin_read.txt, so moving or adding one here means
// renewing that file. A field of SkinDescription without a line here can change unnoticed by these
// tests.
std::vector<std::string> DescriptionLines(const SkinDescription &d)
{
    Dump out;
    out.add("Face_MainForm", d.Face_MainForm);
    out.add("Face_PlayListForm", d.Face_PlayListForm);
    out.add("Face_MainForm_Down", d.Face_MainForm_Down);
    out.add("Face_Add", d.Face_Add);
    out.add("Face_Nums", d.Face_Nums);
    out.add("Face_ClockNums", d.Face_ClockNums);
    out.add("ColorMask_Add", d.ColorMask_Add);
    out.add("ColorMask_MainForm", d.ColorMask_MainForm);
    out.add("ColorMask_PlayListForm", d.ColorMask_PlayListForm);
    out.add("PlayListFormCanZoom", d.PlayListFormCanZoom);
    out.add("CropRegionType_MainForm", d.CropRegionType_MainForm);
    out.add("NotCropRegion_MainForm", d.NotCropRegion_MainForm);
    out.add("NotCropRegion_PlayListForm", d.NotCropRegion_PlayListForm);
    out.add("CropRegionType_PlayListForm", d.CropRegionType_PlayListForm);
    out.add("MoveResizeStyle", d.MoveResizeStyle);
    out.add("LockPlayListForm", d.LockPlayListForm);
    out.add("PlayListFormAlign", d.PlayListFormAlign);
    out.addRects("MainForm.", d.MainFormButtons);
    out.add("InfoBar", d.InfoBar);
    out.add("StepNum", d.StepNum);
    out.add("sPlayState", d.sPlayState);
    out.add("sSoundState", d.sSoundState);
    out.add("sRecordState", d.sRecordState);
    // Numbered from 1 to match the NumLabel1, NumLabel2 keys of skin.ini.
    for (size_t i = 0; i < d.NumLabels.size(); ++i)
        out.add("NumLabel" + std::to_string(i + 1), d.NumLabels[i]);
    out.add("sElapsedTime", d.sElapsedTime);
    out.add("sClock", d.sClock);
    out.add("NumsFontName", d.NumsFontName);
    out.add("NumsFontSize", d.NumsFontSize);
    out.add("NumsFontColor", d.NumsFontColor);
    out.add("NumsFontBold", d.NumsFontBold);
    out.addRects("AddFace.", d.AddFace);
    out.addSlider("VolumeBar.", d.VolumeBar);
    out.addSlider("EquationBar.", d.EquationBar);
    out.addSlider("ProgressBar.", d.ProgressBar);
    out.addRects("PlayListFrame.", d.PlayListFrame);
    out.addRects("PlayListButtons.", d.PlayListButtons);
    out.add("ScrollBarOrbit", d.ScrollBarOrbit);
    out.add("FormMinWidth", d.FormMinWidth);
    out.add("FormMinHeight", d.FormMinHeight);
    out.add("ZoomMove", d.ZoomMove);
    out.addList("Tree.", d.Tree);
    out.addList("List.", d.List);
    out.addLabel("NameLabel.", d.NameLabel);
    out.addLabel("StateLabel.", d.StateLabel);
    out.addLabel("SpeedLabel.", d.SpeedLabel);
    out.addLabel("ElapsedLabel.", d.ElapsedLabel);
    out.addLabel("ClockLabel.", d.ClockLabel);
    return out.lines;
}

// Puts the pictures after the description in one list. Empty pictures appear as null, so a bitmap
// that stops loading changes a line.
std::vector<std::string> SkinLines(const SkinData &skin)
{
    std::vector<std::string> lines = DescriptionLines(skin.description);
    Dump out;
    out.add("mainFace", skin.mainFace);
    out.add("mainFaceDown", skin.mainFaceDown);
    out.add("playListFace", skin.playListFace);
    out.add("addFace", skin.addFace);
    out.add("nums", skin.nums);
    out.add("clockNums", skin.clockNums);
    for (size_t i = 0; i < skin.treeIcons.size(); ++i)
        out.add("treeIcon" + std::to_string(i), skin.treeIcons[i]);
    for (size_t i = 0; i < skin.trayIcons.size(); ++i)
        out.add("trayIcon" + std::to_string(i + 1), skin.trayIcons[i]);
    lines.insert(lines.end(), out.lines.begin(), out.lines.end());
    return lines;
}

// Uses EXPECT because the fatal ASSERT can't be used in a function that returns a value. A file
// that won't open gives no lines, and the comparison then fails on the count. Text mode drops
// carriage returns, and a final line break adds no empty line.
std::vector<std::string> FileLines(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path;
    std::vector<std::string> lines;
    std::istringstream in(file.readAll().toStdString());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Goes on after a difference in count and compares the common part, so the first differing line is
// still shown. One inserted line makes the lines after it differ as well.
void ExpectSameLines(const std::vector<std::string> &actual, const std::vector<std::string> &expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(actual[i], expected[i]);
    }
}

// Gives the reader fixed settings, so results don't depend on the user's own. The values are easy
// to recognise when one serves as a default: lockPlayListForm is true here, so LockPlayListForm=0
// in the unusual skin shows up as a change.
SkinReadContext Context()
{
    SkinReadContext context;
    context.hintFontName = "Hint Sans";
    context.hintFontSize = 11;
    context.moveResizeStyle = 1;
    context.lockPlayListForm = true;
    context.playListFormSize = QSize(321, 234);
    return context;
}

const std::string kAppDir = std::string(FERLIO_BINARY_DIR) + "/app/";
// Expected values are kept with the sources, while the skin they describe is read from the build
// folder.
const std::string kExpectedDir = std::string(FERLIO_SOURCE_DIR) + "/foundation/tests/data/";

// The shipped skin is drawn at build time; when its drawing changes on purpose, the expected file is
// the output of this test's dump (written beside the build as default_skin_read.txt).
TEST(SkinReading, ShippedSkinReadsAsExpected)
{
    SetAppPathForTesting(kAppDir);
    const auto skin = ReadSkin(GetDefaultSkinPath(), SkinData {}, Context());
    ASSERT_TRUE(skin);
    const std::vector<std::string> lines = SkinLines(*skin);
    QFile written(QString::fromStdString(std::string(FERLIO_BINARY_DIR) + "/default_skin_read.txt"));
    // Written before the comparison, so the new dump is there when the test fails. If the file
    // can't be opened the test still goes on, as the comparison uses the lines in memory.
    if (written.open(QIODevice::WriteOnly | QIODevice::Text)) {
        for (const std::string &line : lines)
            written.write((line + "\n").c_str());
    }
    ExpectSameLines(lines, FileLines(kExpectedDir + "default_skin_read.txt"));

    // Each face is its file's picture as the image library reads it.
    const struct {
        const char *file;
        const QImage &face;
    } faces[] = {{"main.bmp", skin->mainFace},
                 {"main_down.bmp", skin->mainFaceDown},
                 {"playlist.bmp", skin->playListFace},
                 {"add.bmp", skin->addFace},
                 {"nums.bmp", skin->nums},
                 {"nums_clock.bmp", skin->clockNums}};
    for (const auto &f : faces) {
        SCOPED_TRACE(f.file);
        QImageReader reader(QString::fromStdString(GetDefaultSkinPath() + f.file));
        // Images of different formats never compare equal, so the picture is brought to the RGB32
        // in which the faces are held. A failed read stays null through the conversion and is
        // caught by the next check.
        const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(f.face, expected);
        EXPECT_EQ(f.face.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(f.face.dotsPerMeterY(), expected.dotsPerMeterY());
    }
}

// The start may read the skin on a worker while the windows are built.
TEST(SkinReading, AWorkerThreadReadsTheSameSkin)
{
    SetAppPathForTesting(kAppDir);
    std::unique_ptr<SkinData> there;
    std::thread worker([&] { there = ReadSkin(GetDefaultSkinPath(), SkinData {}, Context()); });
    // The join makes the worker's result visible to this thread, so the pointer needs no lock. The
    // second read starts only afterwards, so the two don't overlap.
    worker.join();
    const auto here = ReadSkin(GetDefaultSkinPath(), SkinData {}, Context());
    ASSERT_TRUE(there);
    ASSERT_TRUE(here);
    ExpectSameLines(SkinLines(*there), SkinLines(*here));
    // The lines hold just size and format, so pixels are compared here.
    EXPECT_EQ(there->mainFace, here->mainFace);
    EXPECT_EQ(there->mainFaceDown, here->mainFaceDown);
    EXPECT_EQ(there->playListFace, here->playListFace);
    EXPECT_EQ(there->addFace, here->addFace);
    EXPECT_EQ(there->treeIcons, here->treeIcons);
    EXPECT_EQ(there->trayIcons, here->trayIcons);
}

// Names in any case and with blanks, repeated sections and keys (the first wins), quotes, numbers in
// every form the settings files take, and values that are bad or out of range.
const char kUnusualIni[] = "StepNum=1\r\n"
                           "[ skin ]\r\n"
                           "Face_MainForm = \"My Main.bmp\" \r\n"
                           "face_mainform=other.bmp\r\n"
                           "Face_Add='quoted add.bmp'\r\n"
                           "Face_Nums=\r\n"
                           "ColorMask_Add=1, 2 ,3\r\n"
                           "ColorMask_MainForm=300,2,3\r\n"
                           "PlayListFormCanZoom=FALSE\r\n"
                           "LockPlayListForm=0\r\n"
                           "CropRegionType_MainForm=0x10\r\n"
                           "CropRegionType_PlayListForm=$1F\r\n"
                           "MoveResizeStyle=+7\r\n"
                           "PlayListFormAlign=--5\r\n"
                           "NotCropRegion_MainForm=1,2,3\r\n"
                           "; CropRegionType_MainForm=3\r\n"
                           "a line without an equals sign\r\n"
                           "[MAINFORM]\r\n"
                           "  StepNum =  12  \r\n"
                           "STEPNUM=13\r\n"
                           "bNum1=1,1,9,9\r\n"
                           "bnum2 = 20,20,30,30\r\n"
                           "NumLabel2=\r\n"
                           "NumLabel3=5,5,6,6\r\n"
                           "sClock=\r\n"
                           "NumsFontName=Nums = Font\r\n"
                           "NumsFontSize=0\r\n"
                           "NumsFontBold=2\r\n"
                           "InfoBar=1,2,3,4,5\r\n"
                           "[VolumeBar]\r\n"
                           "Orientation=0xFFFFFFFF\r\n"
                           "[EquationBar]\r\n"
                           "Orientation=4294967296\r\n"
                           "[ProgressBar]\r\n"
                           "Orientation= 12a\r\n"
                           "BoundsRect=99999,1,2,3\r\n"
                           "[MainForm]\r\n"
                           "StepNum=99\r\n"
                           "bMute=1,1,1,1\r\n"
                           "[PlayListForm]\r\n"
                           "FormMinWidth=\r\n"
                           "FormMinHeight=-0x10\r\n"
                           "top_left=\t3,4,5,6\t\r\n"
                           "[Tree]\r\n"
                           "FontSize=201\r\n"
                           "FontColor=\r\n"
                           "[List]\r\n"
                           "FontName=''\r\n"
                           "[namelabel]\r\n"
                           "Alignment=2\r\n"
                           "FontBold=1\r\n"
                           "Elipses=True\r\n"
                           "DrawType=3\r\n"
                           "ShadowOffset=-51\r\n"
                           "ScrollDelay=9\r\n"
                           "ScrollStep=1001\r\n"
                           "ScrollRepeatDelay=0x186A1\r\n"
                           "AutoScroll=2\r\n"
                           "ScrollMode=0\r\n"
                           "[StateLabel]\r\n"
                           "Elipses=yes\r\n"
                           "Alignment=1\r\n"
                           "FontBold=true\r\n"
                           "ScrollMode=4\r\n"
                           "[SpeedLabel]\r\n"
                           "Elipses=5\r\n"
                           "FontSize=$0\r\n"
                           "ShadowOffset=-2147483648\r\n"
                           "[ClockLabel]\r\n"
                           "FontName=\"Clock\r\n"
                           "ScrollMode=3\r\n";

// The unusual description's values that differ from an empty skin.ini's, and the values noted.
TEST(SkinReading, UnusualValuesReadAsExpected)
{
    QTemporaryDir dir;
    const std::string unusualPath = dir.path().toStdString() + "/unusual.ini";
    QFile file(QString::fromStdString(unusualPath));
    // Opened without text mode, so the line ends reach the reader exactly as written above.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kUnusualIni);
    file.close();
    // Bad values are noted in these lists and reading goes on, so one run covers all the entries.
    std::vector<std::string> problems, emptyProblems;
    // Keys before the first section are ignored, so the leading StepNum=1 has no effect. In
    // [MAINFORM] the first StepNum gives 12; the 13 after it and the 99 in the repeated section
    // are passed over, and so is bMute there. A matching pair of quotes is removed, but the
    // unclosed one of the clock label's font stays. Only the first equals sign divides a line, so
    // a font may be called Nums = Font.
    const auto lines =
        DescriptionLines(ReadSkinDescription(SkinIni(platform::IniFile(unusualPath)), Context(), &problems));
    // This file is never created, and a missing file must read as an empty description with
    // nothing noted. Using the same context leaves only differences that come from the unusual
    // file.
    const auto defaults = DescriptionLines(ReadSkinDescription(
        SkinIni(platform::IniFile(dir.path().toStdString() + "/none.ini")), Context(), &emptyProblems));
    EXPECT_TRUE(emptyProblems.empty());
    // The loop indexes both lists by the length of the first, so unequal lengths must end the
    // test.
    ASSERT_EQ(lines.size(), defaults.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != defaults[i])
            changed.push_back(lines[i]);
    }
    // Numbers may be decimal, 0x10 (16) or $1F (31), and 0xFFFFFFFF wraps to -1. Sizes and delays
    // are moved to the nearest limit: 201 becomes 200 and 0x186A1, which is 100001, becomes
    // 100000. A colour part keeps its low 8 bits, so 300 becomes 44, or 2c. A missing rectangle
    // part is 0 and a fifth is dropped. NumLabel1 isn't in the file: it comes from bNum1=1,1,9,9
    // with left and top moved in by one, giving 2,2,9,9.
    const std::vector<std::string> expectedChanges = {
        "Face_MainForm='My Main.bmp'",
        "Face_Add='quoted add.bmp'",
        "Face_Nums=''",
        "ColorMask_Add=#ff010203",
        "ColorMask_MainForm=#ff2c0203",
        "PlayListFormCanZoom=false",
        "CropRegionType_MainForm=16",
        "NotCropRegion_MainForm=1,2,3,0",
        "CropRegionType_PlayListForm=31",
        "MoveResizeStyle=7",
        "LockPlayListForm=false",
        "MainForm.bNum1=1,1,9,9",
        "MainForm.bNum2=20,20,30,30",
        "InfoBar=1,2,3,4",
        "StepNum=12",
        "NumLabel1=2,2,9,9",
        "NumLabel2=0,0,0,0",
        "NumLabel3=5,5,6,6",
        "sClock=0,0,0,0",
        "NumsFontName='Nums = Font'",
        "NumsFontSize=1",
        "VolumeBar.Orientation=-1",
        "ProgressBar.BoundsRect=0,1,2,3",
        "PlayListFrame.top_left=3,4,5,6",
        "FormMinHeight=0",
        "Tree.FontSize=200",
        "List.FontName=''",
        "NameLabel.Alignment=2",
        "NameLabel.FontBold=true",
        "NameLabel.Ellipses=true",
        "NameLabel.DrawType=3",
        "NameLabel.ShadowOffset=-50",
        "NameLabel.ScrollDelay=10",
        "NameLabel.ScrollStep=1000",
        "NameLabel.ScrollRepeatDelay=100000",
        "NameLabel.AutoScroll=2",
        "NameLabel.ScrollMode=0",
        "StateLabel.Alignment=4",
        "StateLabel.ScrollMode=0",
        "SpeedLabel.FontSize=1",
        "SpeedLabel.Ellipses=true",
        "SpeedLabel.ShadowOffset=-50",
        "ClockLabel.FontName='\"Clock'",
        "ClockLabel.ScrollMode=3",
    };
    // Entries follow the order in which the reader asks, not that of the file, and use the
    // reader's spelling: [NameLabel] for [namelabel]. Noting a value doesn't mean that it was
    // dropped. ColorMask_MainForm and FontSize=201 are noted and still change the result, while
    // --5, 12a and 4294967296, one more than 32 bits hold, leave the default. FontBold takes 1 but
    // the word true is noted, whereas Elipses takes both True and 5. The state label's
    // ScrollMode=4 becomes 0 without a note.
    const std::vector<std::string> expectedProblems = {
        "[Skin] NotCropRegion_MainForm=1,2,3",
        "[Skin] ColorMask_MainForm=300,2,3",
        "[Skin] PlayListFormAlign=--5",
        "[MainForm] InfoBar=1,2,3,4,5",
        "[MainForm] NumLabel2=",
        "[MainForm] sClock=",
        "[MainForm] NumsFontSize=0",
        "[EquationBar] Orientation=4294967296",
        "[ProgressBar] BoundsRect=99999,1,2,3",
        "[ProgressBar] Orientation=12a",
        "[PlayListForm] FormMinHeight=-0x10",
        "[Tree] FontSize=201",
        "[Tree] FontColor=",
        "[NameLabel] ShadowOffset=-51",
        "[NameLabel] ScrollDelay=9",
        "[NameLabel] ScrollStep=1001",
        "[NameLabel] ScrollRepeatDelay=0x186A1",
        "[StateLabel] FontBold=true",
        "[SpeedLabel] FontSize=$0",
        "[SpeedLabel] ShadowOffset=-2147483648",
    };
    // Comparing the whole list also catches values that changed but shouldn't have, such as a
    // default replaced by a bad entry.
    ExpectSameLines(changed, expectedChanges);
    ExpectSameLines(problems, expectedProblems);
}

} // namespace
} // namespace ferlio
