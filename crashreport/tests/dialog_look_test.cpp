// The reporter's own look of the exception dialogs (dialog options bit 6) and the faces they name.

#include "crashreport/core/message_table.h"
#include "crashreport/dialogs/detailed_dialog.h"
#include "crashreport/dialogs/dialog_fonts.h"
#include "crashreport/dialogs/dialog_look.h"
#include "crashreport/dialogs/exception_dialogs.h"
#include "crashreport/dialogs/painted_caption.h"
#include "crashreport/dialogs/system_style_dialog.h"

#include <QFontDatabase>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// DialogLookOf turns the option word and the dialog kind into three answers, which the rows pin
// down. Bit 0x40 alone switches the look: 0x18F | 0x40 is 0x1CF, and the last row, 0xFFBF, has all
// sixteen bits but that one and still gets the plain look.
TEST(DialogLook, TheOwnLookOptionDecidesCaptionBackgroundAndButtons)
{
    struct Case {
        // With the bit set the detailed dialog gets all three, the request dialog only the
        // caption, and the system-style dialog none.
        std::uint16_t options;
        TDialogKind kind;
        bool caption, flat, grey;
    };
    const Case cases[] = {
        {0x18F, TDialogKind::Detailed, false, false, false},
        {0x18F | 0x40, TDialogKind::Detailed, true, true, true},
        {0x40, TDialogKind::Detailed, true, true, true},
        {0x18F | 0x40, TDialogKind::SystemStyle, false, false, false},
        {0x18F, TDialogKind::SystemStyle, false, false, false},
        {0x18F | 0x40, TDialogKind::Request, true, false, false},
        {0x18F, TDialogKind::Request, false, false, false},
        {0xFFBF, TDialogKind::Detailed, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.options << " kind " << static_cast<int>(c.kind));
        const TDialogLook look = DialogLookOf(c.options, c.kind);
        EXPECT_EQ(look.PaintedCaption, c.caption);
        EXPECT_EQ(look.FlatButtons, c.flat);
        // A default QColor is invalid and differs from every real colour, black included, so the
        // plain rows demand that no background is set at all.
        EXPECT_EQ(look.Background, c.grey ? QColor(212, 208, 200) : QColor());
    }
}

// The numbers fit a factor of 0.96 per band, applied to the top colour and rounded once: 130 *
// 0.96 = 124.8 gives 125, and 155 * 0.96^10 = 103.05 gives 103. Rounding after each band would end
// at 104 for that green.
TEST(DialogLook, EachCaptionBandIsDarkerThanTheOneAbove)
{
    EXPECT_EQ(CaptionBandColour(true, 0), QColor(130, 155, 194));
    EXPECT_EQ(CaptionBandColour(false, 0), QColor(151, 151, 151));
    EXPECT_EQ(CaptionBandColour(true, 1), QColor(125, 149, 186));
    EXPECT_EQ(CaptionBandColour(true, 10), QColor(86, 103, 129));
}

TEST(DialogLook, TheUsersLanguageChoosesTheNamedFacesAndEachIsDrawnByAnInstalledOne)
{
    struct Case {
        QLocale::Language language;
        int size;
        const char *normal, *fixed, *secondFixed;
    };
    // German goes with English, but Polish, also written in Latin letters, goes with Russian and
    // Chinese.
    const Case cases[] = {
        {QLocale::English, 8, "Verdana", "Lucida Console", "Tahoma"},
        {QLocale::German, 8, "Verdana", "Lucida Console", "Tahoma"},
        {QLocale::C, 8, "Verdana", "Lucida Console", "Tahoma"},
        {QLocale::Russian, 10, "MS Sans Serif", "Courier New", "Courier New"},
        {QLocale::Polish, 10, "MS Sans Serif", "Courier New", "Courier New"},
        {QLocale::Chinese, 10, "MS Sans Serif", "Courier New", "Courier New"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        const TDialogFaces faces = DialogFaces(c.language);
        EXPECT_EQ(faces.PointSize, c.size);
        EXPECT_EQ(faces.Normal, c.normal);
        EXPECT_EQ(faces.Fixed, c.fixed);
        EXPECT_EQ(faces.SecondFixed, c.secondFixed);
        // The named face itself may be absent on the machine; what must hold is that InstalledFace
        // answers with a family the font database knows.
        for (const std::string &face : {faces.Normal, faces.Fixed, faces.SecondFixed})
            EXPECT_TRUE(QFontDatabase::hasFamily(InstalledFace(face))) << face;
    }
    // A substitute for a fixed face has to be fixed too, or text set in columns would lose its
    // alignment.
    EXPECT_TRUE(QFontDatabase::isFixedPitch(InstalledFace("Lucida Console")));
    EXPECT_TRUE(QFontDatabase::isFixedPitch(InstalledFace("Courier New")));
}

// The detailed and request dialogs carry the painted caption only with the option; the system-style
// dialog never does.
TEST(DialogLook, OnlyTheOwnLookOptionPaintsTheCaption)
{
    QTemporaryDir dir;
    for (const std::uint16_t options : {std::uint16_t(0x18F), std::uint16_t(0x18F | 0x40)}) {
        SCOPED_TRACE(options);
        const bool own = options & 0x40;
        TCrashOptionsRecord record;
        record.DialogOptions = options;
        TDialogContext ctx;
        // ctx keeps the address of record, so record is declared before the dialogs and outlives
        // them.
        ctx.Options = &record;
        ctx.Text = [](int n) { return std::string(DefaultMessageText(n)); };
        ctx.IniFile = dir.filePath("CrashTrap.ini").toStdString();
        TDialogState state;
        TDetailedDialog detailed(state, ctx);
        const auto *caption = PaintedCaptionOf(detailed);
        // ASSERT rather than EXPECT, because the lines below dereference caption when own is true.
        ASSERT_EQ(caption != nullptr, own);
        EXPECT_EQ(detailed.windowFlags().testFlag(Qt::FramelessWindowHint), own);
        EXPECT_EQ(detailed.isSizeGripEnabled(), own);
        if (own) {
            EXPECT_EQ(caption->Text().toStdString(), DefaultMessageText(3));
            // The caption takes the layout's menu bar place, which Qt puts above the contents and
            // outside their margins.
            EXPECT_EQ(detailed.layout()->menuBar(), caption);
            EXPECT_EQ(detailed.palette().color(QPalette::Window), QColor(212, 208, 200));
            EXPECT_FALSE(detailed.OkButton()->styleSheet().isEmpty());
        }
        TSystemStyleDialog systemStyle(state, ctx);
        EXPECT_EQ(PaintedCaptionOf(systemStyle), nullptr);
        EXPECT_FALSE(systemStyle.windowFlags().testFlag(Qt::FramelessWindowHint));
        TRequestDialog request(ctx);
        caption = PaintedCaptionOf(request);
        ASSERT_EQ(caption != nullptr, own);
        if (own) {
            EXPECT_EQ(caption->Text().toStdString(), DefaultMessageText(123));
        }
        // Checked with and without the option: the face follows the system language, not the look.
        EXPECT_EQ(request.Edit()->font().family(),
                  InstalledFace(DialogFaces(QLocale::system().language()).Fixed));
    }
}

} // namespace
} // namespace crashtrap
