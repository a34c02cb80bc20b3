#include "foundation/app_paths.h"
#include "foundation/open_url.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/close_dialog.h"
#include "platform/system/version_stamp.h"

#include "mainwindow/tests/test_files.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

TEST(CloseDialog, StartsFromCloseToTrayAndEndsWithOkOnlyThroughItsButton)
{
    for (bool closeToTray : {true, false}) {
        SCOPED_TRACE(closeToTray);
        TfrmClose dialog(closeToTray);
        EXPECT_EQ(dialog.windowTitle(), "Close Options");
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(dialog.rbMinimize->isChecked(), closeToTray);
        EXPECT_EQ(dialog.rbExit->isChecked(), !closeToTray);
        EXPECT_TRUE(dialog.ckbNotShow->isChecked());
        QTimer::singleShot(0, &dialog, [&] {
            dialog.rbExit->click();
            dialog.ckbNotShow->click();
            dialog.btnOk->click();
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_FALSE(dialog.rbMinimize->isChecked());
        EXPECT_FALSE(dialog.ckbNotShow->isChecked());
    }
    TfrmClose dialog(true);
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); }); // the title bar's close box
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(AboutBox, ShowsTitleVersionAndInstalledDataVersion)
{
    QTemporaryDir root;
    SetAppPathForTesting(root.path().toStdString() + "/");
    SetCurLanguage("eng");
    QApplication::setApplicationName("Ferlio");
    std::vector<std::string> opened;
    SetUrlOpenerForTesting([&](const std::string &location) {
        opened.push_back(location);
        return true;
    });

    struct Case {
        const char *name;
        const char *userIni; // nullptr: no User.ini
        const char *data;
    };
    const Case cases[] = {
        {"no User.ini", nullptr, "2011-08-31"},
        {"no key", "[Update]\r\ndata_chs=2020-01-01\r\n", "2011-08-31"},
        {"key of the language", "[Update]\r\ndata_chs=2020-01-01\r\ndata_eng=2024-05-06\r\n", "2024-05-06"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.userIni)
            ferlio::testing::putFile(GetUserIniFile(), c.userIni);
        TfrmAbout about("https://ferlio.test/");
        EXPECT_EQ(about.windowTitle(), "Ferlio About");
        EXPECT_EQ(about.lblTitle->text(), "Ferlio");
        EXPECT_EQ(about.lblVersion->text().toStdString(), "Version " + platform::programVersion());
        EXPECT_EQ(about.lblData->text().toStdString(), std::string("Data ") + c.data);
        EXPECT_TRUE(about.edtAuthor->isReadOnly());
    }

    TfrmAbout about("https://ferlio.test/");
    about.show();
    auto colour = [&] { return about.lblWebsit->palette().color(QPalette::WindowText); };
    EXPECT_EQ(colour(), QColor(Qt::blue));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(about.lblWebsit, &enter);
    EXPECT_EQ(colour(), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about.lblWebsit, &leave);
    EXPECT_EQ(colour(), QColor(Qt::blue));
    QTest::mouseClick(about.lblWebsit, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string> {"https://ferlio.test/"});
    QTimer::singleShot(0, &about, [&] { about.btnOk->click(); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    SetUrlOpenerForTesting({});
}

} // namespace
