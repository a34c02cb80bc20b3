// The channel editor on the lists the build ships, in English and Simplified Chinese: the place
// cascade from country to city, and screenshots of the filled form when FERLIO_SCREENSHOT_DIR is set.

#include "channels/editor_window.h"
#include "foundation/app_paths.h"
#include "foundation/lang_strings.h"
#include "platform/fs/files.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

QStringList items(QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

TEST(EditorListsXvfb, ThePlaceListsCascadeFromTheShippedFiles)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    struct Case {
        const char *code;
        QString genre, language, country, state, city;
    } cases[] = {
        {"eng", "Jazz", "English", "United States", "California", "San Francisco"},
        {"chs", "新闻", "汉语", "中国", "北京市", "北京"},
    };
    const QString shot = qEnvironmentVariable("FERLIO_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QTemporaryDir dir;
        SetAppPathForTesting(dir.path().toStdString() + "/");
        SetCurLanguage(c.code);
        ResetLangStringsForTesting();
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        QDir().mkpath(QString::fromStdString(GetLanguagePath() + c.code));
        for (const char *name : {"genre.txt", "language.txt", "speed.txt", "country.txt"})
            ASSERT_TRUE(QFile::copy(QString(FERLIO_BINARY_DIR) + "/app/Language/" + c.code + "/" + name,
                                    QString::fromStdString(GetLanguagePath() + c.code + "/" + name)));
        TfrmEditor editor(EditorTreeActions {});
        editor.OpenUserRecord(0);
        editor.move(20, 20);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        EXPECT_TRUE(items(editor.cbbGenre).contains(c.genre));
        EXPECT_GT(editor.cbbLanguage->count(), 180);
        EXPECT_GT(editor.cbbSpeed->count(), 10);
        EXPECT_GT(editor.cbbCountry->count(), 240);
        editor.edtStationName->setText("Example");
        choose(editor.cbbGenre, c.genre);
        choose(editor.cbbLanguage, c.language);
        choose(editor.cbbSpeed, "128K");
        choose(editor.cbbCountry, c.country);
        EXPECT_TRUE(items(editor.cbbState).contains(c.state));
        choose(editor.cbbState, c.state);
        EXPECT_TRUE(items(editor.cbbCity).contains(c.city));
        choose(editor.cbbCity, c.city);
        if (shot.isEmpty())
            continue;
        QCoreApplication::processEvents();
        EXPECT_TRUE(editor.grab().save(shot + "/editor-" + c.code + ".png"));
        editor.cbbState->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.cbbState->view()->isVisible(); }));
        QTest::qWait(200); // the popup's first paint
        EXPECT_TRUE(editor.screen()->grabWindow(0).save(shot + "/editor-" + c.code + "-states.png"));
        editor.cbbState->hidePopup();
    }
}

} // namespace
