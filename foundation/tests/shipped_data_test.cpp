/*
 * Checks data that ships with the program: the English language file from the source tree against
 * the built-in texts, and the default skin from the build tree for complete and fitting pictures.
 * The skin is shared state, so its test sets the application path, frees what may be loaded,
 * loads, and frees again at the end.
 */
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "foundation/language_file.h"
#include "foundation/skin.h"
#include "foundation/skin_region.h"
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

namespace ferlio {
namespace {

const std::string kAppDir = std::string(FERLIO_BINARY_DIR) + "/app/";

TEST(ShippedData, EnglishLanguageFileHoldsEveryBuiltInText)
{
    const platform::IniFile file(std::string(FERLIO_SOURCE_DIR) + "/data/app/Language/eng.ini");
    ASSERT_TRUE(file.usable());
    EXPECT_EQ(file.readString("Info", "Language"), "English");
    // Texts are numbered from 1, so the count itself is the last number.
    for (int n = 1; n <= kLangStringCount; ++n)
        EXPECT_EQ(file.readString("Strings", std::to_string(n)), DefaultLangString(n)) << n;
}

TEST(ShippedData, DefaultSkinLoadsWhole)
{
    SetAppPathForTesting(kAppDir);
    FreeSkinBitmaps();
    ASSERT_TRUE(LoadSkin(GetDefaultSkinPath()));
    // This refers into the shared skin, so the last FreeSkinBitmaps has to come after its final
    // use.
    const SkinData &skin = SharedSkin()->current();
    EXPECT_FALSE(skin.addFace.isNull());
    EXPECT_NE(skin.mainFaceDown, skin.mainFace);
    // With a remainder the picture couldn't be cut into 12 cells of equal width.
    EXPECT_EQ(skin.nums.width() % 12, 0);
    EXPECT_EQ(skin.treeIcons.size(), 10u);
    for (const QImage &icon : skin.treeIcons)
        EXPECT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(skin.trayIcons.size(), 8u);
    EXPECT_TRUE(skin.description.sElapsedTime.has_value());
    EXPECT_TRUE(skin.description.sClock.has_value());
    // Every button lies on the face.
    const QRect face(QPoint(0, 0), skin.mainFace.size());
    for (const auto &[name, rect] : skin.description.MainFormButtons)
        EXPECT_TRUE(face.contains(rect.toQRect()) && rect.width() > 0) << name;
    // The rounded corners are cut away, the middle is kept.
    const QRegion region = MainFormRegion(skin);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    // QRect's right and bottom are the last pixel inside, not one past it.
    EXPECT_FALSE(region.contains(QPoint(face.right(), face.bottom())));
    EXPECT_TRUE(region.contains(face.center()));
    FreeSkinBitmaps();
}

} // namespace
} // namespace ferlio
