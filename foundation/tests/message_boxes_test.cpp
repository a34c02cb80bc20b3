#include "foundation/lang_strings.h"
#include "foundation/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Answers the next message box with the button given, noting what it showed.
void answerNextBox(QMessageBox::StandardButton answer, Seen &seen)
{
    QTimer::singleShot(50, [answer, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
        box->button(answer)->click();
    });
}

TEST(MessageBoxes, AskYesNoTakesItsTitleFromTheLanguageStrings)
{
    ferlio::ResetLangStringsForTesting();
    Seen seen;
    answerNextBox(QMessageBox::Yes, seen);
    EXPECT_TRUE(ferlio::AskYesNo("Delete it?", nullptr));
    EXPECT_EQ(seen.title.toStdString(), ferlio::DefaultLangString(1));
    EXPECT_EQ(seen.text, "Delete it?");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, 2);

    ferlio::SetLangString(1, "Frage");
    answerNextBox(QMessageBox::No, seen);
    EXPECT_FALSE(ferlio::AskYesNo("Delete it?", nullptr));
    EXPECT_EQ(seen.title, "Frage") << "a language change applies at once";
    ferlio::ResetLangStringsForTesting();
}

TEST(MessageBoxes, ShowInfoHasOneOkButton)
{
    ferlio::ResetLangStringsForTesting();
    Seen seen;
    answerNextBox(QMessageBox::Ok, seen);
    ferlio::ShowInfo("Done.", nullptr);
    EXPECT_EQ(seen.title.toStdString(), ferlio::DefaultLangString(2));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, 1);
}

} // namespace
