#include "foundation/app_paths.h"
#include "foundation/controls/digits_panel.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/def_hotkeys.h"
#include "foundation/log.h"
#include "foundation/main_face_skin.h"
#include "foundation/skin.h"
#include "foundation/skin_region.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

TEST(SkinValues, RectanglesAndColoursParseLeniently)
{
    const struct {
        const char *text;
        SkinRect rect;
    } rects[] = {
        {"1,2,3,4", {1, 2, 3, 4}},     {" 5 , 6 ,7, 8 ", {5, 6, 7, 8}},
        {"a,b", {0, 0, 0, 0}},         {"10,20", {10, 20, 0, 0}},
        {"-5,-6,7,8", {-5, -6, 7, 8}}, {"99999999999,1,2,3", {0, 1, 2, 3}},
        {"1,2,3,4,5", {1, 2, 3, 4}},   {"", {0, 0, 0, 0}},
        {"1.5,2,3,4", {0, 2, 3, 4}},
    };
    for (const auto &c : rects)
        EXPECT_EQ(StrToRect(c.text), c.rect) << c.text;
    EXPECT_EQ(RGBStrToColor("255,0,128"), QColor(255, 0, 128));
    EXPECT_EQ(RGBStrToColor("256,300,-1"), QColor(0, 44, 255));
    EXPECT_EQ(RGBStrToColor("x,7"), QColor(0, 7, 0));

    // Whether a value followed its format, for the loader's log line.
    const struct {
        const char *text;
        bool rectClean, colorClean;
    } clean[] = {
        {"1,2,3,4", true, false},    {" 5 , 6 ,7, 8 ", true, false},
        {"a,b", false, false},       {"10,20", false, false},
        {"1,2,3,4,5", false, false}, {"99999999999,1,2,3", false, false},
        {"1,2,3", false, true},      {"0,255,7", false, true},
        {"256,0,0", false, false},   {"-1,0,0", false, false},
        {"", false, false},
    };
    for (const auto &c : clean) {
        bool rectClean = !c.rectClean, colorClean = !c.colorClean;
        StrToRect(c.text, &rectClean);
        RGBStrToColor(c.text, &colorClean);
        EXPECT_EQ(rectClean, c.rectClean) << c.text;
        EXPECT_EQ(colorClean, c.colorClean) << c.text;
    }
}

TEST(DefHotkeys, TwentyTwoCtrlAltRows)
{
    ASSERT_EQ(DefHotkeys.size(), 22u);
    for (const auto &key : DefHotkeys)
        EXPECT_EQ(key.Modifiers, 3) << key.Name;
    EXPECT_EQ(DefHotkeys[0].Name, "Play");
    EXPECT_EQ(DefHotkeys[0].VirtualKey, 0x50);
    EXPECT_EQ(DefHotkeys[18].Name, "Num0");
    EXPECT_EQ(DefHotkeys[18].VirtualKey, 0x60);
    EXPECT_EQ(DefHotkeys[18].Caption, "Channel 10");
    EXPECT_EQ(DefHotkeys[21].Caption, "Talking Clock");
}

// A 10 x 6 face: white (the main mask colour) in the left column and the top-right corner.
QImage smallFace()
{
    QImage face(10, 6, QImage::Format_RGB32);
    face.fill(QColor(40, 80, 120));
    for (int y = 0; y < 6; ++y)
        face.setPixel(0, y, qRgb(255, 255, 255));
    face.setPixel(9, 0, qRgb(255, 255, 255));
    face.setPixel(5, 3, qRgb(255, 255, 255)); // inside the keep-rectangle below
    return face;
}

TEST(SkinRegion, CropTypesLookOnlyWhereTheyShould)
{
    const QImage face = smallFace();
    const QColor white(255, 255, 255);
    const SkinRect keep {2, 2, 8, 5};
    const struct {
        int cropType;
        std::vector<QPoint> removed;
    } cases[] = {
        {0, {{0, 0}, {0, 3}, {9, 0}, {5, 3}}},
        {1, {{0, 0}, {0, 3}, {9, 0}}},
        {2, {{0, 0}, {0, 5}, {9, 0}}},
        {7, {}},
    };
    for (const auto &c : cases) {
        const QRegion region = CropFormRegion(face.size(), face, white, keep, c.cropType);
        int removed = 0;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 10; ++x)
                removed += region.contains(QPoint(x, y)) ? 0 : 1;
        }
        for (const QPoint &p : c.removed)
            EXPECT_FALSE(region.contains(p)) << c.cropType << " " << p.x() << "," << p.y();
        const int expected = c.cropType == 0 ? 8 : c.cropType == 1 ? 7 : c.cropType == 2 ? 4 : 0;
        EXPECT_EQ(removed, expected) << c.cropType;
    }
    // A window larger than its face keeps everything beyond the face.
    const QRegion wide = CropFormRegion(QSize(20, 6), face, white, {}, 0);
    EXPECT_TRUE(wide.contains(QPoint(15, 0)));
    EXPECT_FALSE(wide.contains(QPoint(0, 0)));
}

// A face speckled with the mask colour, in rows alike and unlike, cut for windows smaller than the
// face, as large and larger: every pixel is kept or removed as the crop type says.
TEST(SkinRegion, EveryPixelFollowsTheCropRule)
{
    QImage face(23, 17, QImage::Format_RGB32);
    const QRgb mask = qRgb(255, 0, 255);
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x)
            face.setPixel(x, y, (y / 3 * 7 + x * x) % 5 == 0 || x == 0 || x == 22 ? mask : qRgb(x, y, 9));
    }
    const SkinRect keep {4, 3, 15, 12};
    const QSize windows[] = {{10, 8}, face.size(), {30, 21}};
    for (int cropType = 0; cropType <= 3; ++cropType) {
        for (const QSize &window : windows) {
            SCOPED_TRACE(std::to_string(cropType) + " " + std::to_string(window.width()));
            const QRegion region = CropFormRegion(window, face, QColor(mask), keep, cropType);
            for (int y = 0; y < window.height() + 2; ++y) {
                for (int x = 0; x < window.width() + 2; ++x) {
                    const bool outside = x < keep.left || x >= keep.right || y < keep.top || y >= keep.bottom;
                    const bool corner =
                        (x < keep.left || x >= keep.right) && (y < keep.top || y >= keep.bottom);
                    const bool looked =
                        cropType == 0 || (cropType == 1 && outside) || (cropType == 2 && corner);
                    const bool onFace = x < face.width() && y < face.height();
                    const bool inWindow = x < window.width() && y < window.height();
                    const bool kept = inWindow && !(onFace && looked && face.pixel(x, y) == mask);
                    ASSERT_EQ(region.contains(QPoint(x, y)), kept) << x << "," << y;
                }
            }
        }
    }
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(dir_.path().toStdString() + "/");
        ResetLogForTesting();
        FreeSkinBitmaps();
        QDir(dir_.path()).mkpath("Skins/default");
        QDir(dir_.path()).mkpath("Skins/test");
    }
    void TearDown() override { FreeSkinBitmaps(); }

    std::string folder(const char *name) const { return GetSkinsPath() + name + "/"; }
    void writeFile(const std::string &path, const QByteArray &bytes)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeImage(const std::string &path, QSize size, QColor color, const char *format = "BMP")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(QString::fromStdString(path), format));
    }
    // A skin with the two required faces and skin.ini.
    void writeSkin(const char *name, const QByteArray &ini)
    {
        writeFile(folder(name) + "skin.ini", ini);
        writeImage(folder(name) + "main.bmp", QSize(40, 20), Qt::red);
        writeImage(folder(name) + "playlist.bmp", QSize(30, 30), Qt::blue);
    }

    QTemporaryDir dir_;
};

TEST_F(SkinTest, LoadsFacesRectanglesAndFallbacks)
{
    writeSkin("test", "[Skin]\nIcon10=ten.ico\nPlayListFormCanZoom=false\n"
                      "[MainForm]\nbNum3=10,10,20,18\nNumLabel1=1,1,5,5\nsClock=2,2,30,12\n"
                      "[NameLabel]\nBoundsRect=0,0,30,10\nScrollMode=3\nDrawType=3\nAutoScroll=1\n");
    writeImage(folder("test") + "radio.ico", QSize(32, 32), Qt::green, "ICO");
    writeImage(folder("test") + "ten.ico", QSize(16, 16), Qt::yellow, "ICO");
    writeImage(folder("default") + "group.ico", QSize(16, 16), Qt::cyan, "ICO");
    writeImage(folder("default") + "3.ico", QSize(16, 16), Qt::cyan, "ICO");
    writeImage(folder("test") + "1.ico", QSize(16, 16), Qt::cyan, "ICO");

    QSignalSpy changed(&CreateSkinBitmaps(), &SkinState::skinChanged);
    ASSERT_TRUE(LoadSkin(folder("test")));
    EXPECT_EQ(changed.count(), 1);
    const SkinData &skin = SharedSkin()->current();
    EXPECT_EQ(skin.mainFace.size(), QSize(40, 20));
    EXPECT_EQ(skin.mainFaceDown, skin.mainFace);
    EXPECT_TRUE(skin.addFace.isNull());
    EXPECT_FALSE(skin.description.PlayListFormCanZoom);
    EXPECT_EQ(skin.description.NumLabels[0], (SkinRect {1, 1, 5, 5}));
    EXPECT_EQ(skin.description.NumLabels[2], (SkinRect {11, 11, 20, 18}));
    EXPECT_EQ(skin.description.ColorMask_PlayListForm, QColor(255, 0, 255));
    EXPECT_EQ(skin.description.StepNum, 40);
    EXPECT_FALSE(skin.description.sElapsedTime.has_value());
    EXPECT_EQ(skin.description.NameLabel.ScrollMode, TScrollMode::smBottomToTop);
    EXPECT_EQ(skin.description.NameLabel.ScrollDelay, 150);
    ASSERT_EQ(skin.treeIcons.size(), 11u);
    EXPECT_EQ(skin.treeIcons[0].size(), QSize(16, 16));
    EXPECT_FALSE(skin.treeIcons[1].isNull()); // from the default skin
    EXPECT_TRUE(skin.treeIcons[2].isNull());
    EXPECT_FALSE(skin.treeIcons[10].isNull());
    EXPECT_EQ(skin.trayIcons.size(), 2u);

    QWidget face;
    MainFaceControls controls;
    TScrollLabel name(&face), volume(&face);
    TDigitsPanel elapsed(&face), clock(&face);
    QLabel num1(&face), num3(&face);
    controls.nameLabel = &name;
    controls.volumeLabel = &volume;
    controls.elapsedPanel = &elapsed;
    controls.clockPanel = &clock;
    controls.numLabels[0] = &num1;
    controls.numLabels[2] = &num3;
    ApplyMainFaceSkin(skin, controls);
    EXPECT_EQ(name.geometry(), QRect(0, 0, 30, 10));
    EXPECT_EQ(volume.geometry(), QRect(0, 0, 30, 10));
    EXPECT_EQ(name.DrawType(), TDrawType::dtShadow);
    EXPECT_TRUE(name.ScrollAuto());
    EXPECT_TRUE(elapsed.isHidden());
    EXPECT_FALSE(clock.isHidden());
    EXPECT_EQ(clock.geometry(), QRect(2, 2, 28, 10));
    EXPECT_EQ(num3.geometry(), QRect(11, 11, 9, 7));
    EXPECT_TRUE(num3.font().bold());
}

TEST_F(SkinTest, RefusedSkinLeavesThePreviousOneInForce)
{
    writeSkin("default", "[MainForm]\nStepNum=12\n[Skin]\nColorMask_MainForm=1,2,3\n");
    ASSERT_TRUE(LoadSkin(folder("default")));
    QDir(dir_.path()).mkpath("Skins/bad");
    const struct {
        const char *name;
        QByteArray mainBmp; // empty: no file
        bool playlist;
    } cases[] = {
        {"no playlist", "BMP", false},
        {"no main", "", true},
        {"truncated main", "BM\x36\x10\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", true},
        {"png main", "PNG", true},
    };
    for (const auto &c : cases) {
        QDir(QString::fromStdString(folder("bad"))).removeRecursively();
        QDir(dir_.path()).mkpath("Skins/bad");
        writeFile(folder("bad") + "skin.ini", "[MainForm]\nStepNum=99\n[Skin]\nColorMask_MainForm=9,9,9\n");
        if (c.mainBmp == "BMP" || c.mainBmp == "PNG")
            writeImage(folder("bad") + "main.bmp", QSize(8, 8), Qt::red, c.mainBmp.constData());
        else if (!c.mainBmp.isEmpty())
            writeFile(folder("bad") + "main.bmp", c.mainBmp);
        if (c.playlist)
            writeImage(folder("bad") + "playlist.bmp", QSize(8, 8), Qt::red);
        QSignalSpy changed(SharedSkin(), &SkinState::skinChanged);
        EXPECT_FALSE(LoadSkin(folder("bad"))) << c.name;
        EXPECT_EQ(changed.count(), 0) << c.name;
        const SkinData &skin = SharedSkin()->current();
        EXPECT_EQ(skin.folder, folder("default")) << c.name;
        EXPECT_EQ(skin.description.StepNum, 12) << c.name;
        EXPECT_EQ(skin.description.ColorMask_MainForm, QColor(1, 2, 3)) << c.name;
        EXPECT_EQ(skin.mainFace.size(), QSize(40, 20)) << c.name;
    }
    EXPECT_FALSE(LoadSkin(folder("missing")));
    EXPECT_FALSE(LoadSkin(""));
    // A binary skin.ini beside good faces.
    writeSkin("bad", QByteArray("[MainForm]\nStepNum=99\n") + QByteArray(4096, '\0'));
    EXPECT_FALSE(LoadSkin(folder("bad")));
    EXPECT_EQ(SharedSkin()->current().description.StepNum, 12);
    QFile log(QString::fromStdString(ErrorLogFileName()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("playlist.bmp is missing"));
    EXPECT_TRUE(text.contains("main.bmp is not a readable BMP"));
    EXPECT_TRUE(text.contains("skin.ini cannot be read"));
}

TEST_F(SkinTest, HostileValuesGiveDefaultsOrSaneControls)
{
    writeSkin("test", "[Skin]\nFace_Add=../../etc/passwd\nCropRegionType_MainForm=-4\n"
                      "ColorMask_MainForm=999,-3,abc\n"
                      "[MainForm]\nbNum1=a,b\nsElapsedTime=-50,-50,99999999,7\nNumsFontSize=-3\n"
                      "[NameLabel]\nBoundsRect=5,5,1,1\nFontSize=100000\nScrollDelay=-1\nShadowOffset=99999\n"
                      "ScrollStep=-5\nScrollRepeatDelay=x\n"
                      "[PlayListForm]\nFormMinWidth=-1\nFormMinHeight=99999999\n");
    ASSERT_TRUE(LoadSkin(folder("test")));
    const SkinData &skin = SharedSkin()->current();
    EXPECT_TRUE(skin.addFace.isNull());
    EXPECT_EQ(skin.description.ColorMask_MainForm, QColor(231, 253, 0));
    EXPECT_EQ(skin.description.NumLabels[0], (SkinRect {1, 1, 0, 0}));
    EXPECT_EQ(skin.description.FormMinWidth, 0);
    EXPECT_EQ(skin.description.FormMinHeight, 10000);
    EXPECT_EQ(skin.description.NameLabel.FontSize, 200);
    EXPECT_EQ(skin.description.NameLabel.ScrollDelay, 10);
    EXPECT_EQ(skin.description.NameLabel.ScrollStep, 0);
    EXPECT_EQ(skin.description.NameLabel.ScrollRepeatDelay, 0);
    EXPECT_EQ(skin.description.NameLabel.ShadowOffset, 50);
    EXPECT_TRUE(MainFormRegion(skin).isEmpty() == false);
    QFile log(QString::fromStdString(ErrorLogFileName()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    for (const char *bad : {"bad values", "[MainForm] bNum1=a,b", "[Skin] ColorMask_MainForm=999,-3,abc",
                            "[MainForm] sElapsedTime=-50,-50,99999999,7", "[NameLabel] ScrollStep=-5",
                            "[NameLabel] ScrollRepeatDelay=x", "[PlayListForm] FormMinWidth=-1"})
        EXPECT_TRUE(text.contains(bad)) << bad;

    QWidget face;
    TScrollLabel name(&face);
    TDigitsPanel elapsed(&face);
    QLabel num1(&face);
    MainFaceControls controls;
    controls.nameLabel = &name;
    controls.elapsedPanel = &elapsed;
    controls.numLabels[0] = &num1;
    ApplyMainFaceSkin(skin, controls);
    EXPECT_EQ(name.size(), QSize(0, 0));
    EXPECT_LE(name.font().pointSize(), 200);
    EXPECT_GE(name.ScrollDelay(), 1);
    EXPECT_EQ(elapsed.geometry(), QRect(-50, -50, 50, 57));
    EXPECT_GE(num1.font().pointSize(), 1);
    // Painting these controls must not fail either.
    name.SetCaption("a long caption");
    name.grab();
    elapsed.grab();
}

// The start reads its skin on a worker while it builds the windows. The load of that folder takes
// the read; a load of another folder reads its own skin. Each read of the "test" skin below notes
// its bad value once, so the log counts the reads.
TEST_F(SkinTest, AReadAheadIsTakenByTheLoadOfItsFolderOnly)
{
    writeSkin("test", "[MainForm]\nStepNum=30\n[NameLabel]\nScrollRepeatDelay=x\n");
    writeSkin("default", "[MainForm]\nStepNum=12\n");
    const auto readsOfTest = [this] {
        QFile log(QString::fromStdString(ErrorLogFileName()));
        if (!log.open(QIODevice::ReadOnly))
            return qsizetype(0);
        return log.readAll().count(QByteArray::fromStdString("Skin " + folder("test") + ": 1 bad values"));
    };
    SkinState &state = CreateSkinBitmaps();
    QSignalSpy changed(&state, &SkinState::skinChanged);

    state.readAhead(folder("test"));
    ASSERT_TRUE(LoadSkin(folder("test")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.current().folder, folder("test"));
    EXPECT_EQ(state.current().description.StepNum, 30);
    EXPECT_EQ(state.current().mainFace.size(), QSize(40, 20));
    EXPECT_EQ(readsOfTest(), 1);

    state.readAhead(folder("test"));
    ASSERT_TRUE(LoadSkin(folder("default")));
    EXPECT_EQ(state.current().folder, folder("default"));
    EXPECT_EQ(state.current().description.StepNum, 12);
    EXPECT_EQ(readsOfTest(), 2);
    // Dropped, not kept for later.
    ASSERT_TRUE(LoadSkin(folder("test")));
    EXPECT_EQ(readsOfTest(), 3);

    // A read ahead that fails fails the load, and the skin in force stays.
    QDir(dir_.path()).mkpath("Skins/bad");
    writeFile(folder("bad") + "skin.ini", "[MainForm]\nStepNum=99\n");
    state.readAhead(folder("bad"));
    changed.clear();
    EXPECT_FALSE(LoadSkin(folder("bad")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(state.current().folder, folder("test"));

    // A read no load takes ends before the state goes.
    state.readAhead(folder("test"));
    FreeSkinBitmaps();
    EXPECT_EQ(readsOfTest(), 4);
}

} // namespace
} // namespace ferlio
