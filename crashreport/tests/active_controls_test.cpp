// The Active Controls items: how a window's and a control's texts are shown, and the program's own
// focused window and control read from its widgets.

#include "crashreport/report/active_controls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

TEST(ActiveControls, TextsAsTheReportShowsThem)
{
    // A run of control characters becomes one space, also at the end of the text. A password shows
    // one star per character, so "grüße" gives five although it takes seven bytes in UTF-8. A
    // multi-line text is left out altogether.
    const struct {
        const char *text;
        bool multiLine, password;
        std::string shown;
    } cases[] = {
        {"Radio One", false, false, "Radio One"}, {"line\r\n\tnext\x01", false, false, "line next "},
        {"secret", false, true, "******"},        {"grüße", false, true, "*****"},
        {"first\r\nsecond", true, false, ""},     {"", false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReportedControlText(c.text, c.multiLine, c.password), c.shown);
    }
    EXPECT_EQ(ReportedWindowText(std::string(300, 'x')), std::string(256, 'x'));
    // Each "é" takes two bytes in UTF-8, so a cut at byte 256 would keep only 128 of them.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "é";
    std::string cut;
    for (int i = 0; i < 256; ++i)
        cut += "é";
    EXPECT_EQ(ReportedWindowText(wide), cut) << "256 characters, not bytes";
}

// A window of this program with a focused control: its class and title, the control's class and text.
TEST(ActiveControls, TheProgramsFocusedWindowAndControl)
{
    QWidget window;
    window.setWindowTitle("Channel\tEditor");
    auto *layout = new QVBoxLayout(&window);
    auto *name = new QLineEdit("Radio One");
    auto *password = new QLineEdit("hunter2");
    password->setEchoMode(QLineEdit::Password);
    auto *notes = new QPlainTextEdit("a\nb");
    auto *ok = new QPushButton("&OK");
    // Adding a control to the window's layout makes the window its parent, which deletes it at the
    // end of the test.
    for (QWidget *w : std::initializer_list<QWidget *> {name, password, notes, ok})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    // Activation arrives through events, and a control gets the focus only in the active window,
    // so the test waits here before it sets any focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 10000));
    const struct {
        QWidget *control;
        const char *controlClass, *controlText;
    } cases[] = {
        {name, "QLineEdit", "Radio One"},
        {password, "QLineEdit", "*******"},
        {notes, "QPlainTextEdit", ""},
        {ok, "QPushButton", "&OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.controlText);
        c.control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.control; }, 10000));
        int reads = 0;
        // The reader hands its widget access to this function, which has to run it for the result
        // to be filled. The counter shows that one call covers window and control together.
        const TActiveControls controls = ReadActiveControls([&](const std::function<void()> &read) {
            ++reads;
            read();
        });
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(controls.FormClass, "QWidget");
        EXPECT_EQ(controls.FormText, "Channel Editor");
        EXPECT_EQ(controls.ControlClass, c.controlClass);
        EXPECT_EQ(controls.ControlText, c.controlText);
    }
}

} // namespace
} // namespace crashtrap
