// The exception dialogs, shown for real (offscreen): pages read from a report text, buttons and their
// choices, the e-mail check, the link to the detailed dialog, geometry kept in CrashTrap.ini, and the
// progress dialog. CRASHTRAP_DIALOG_SHOTS=<folder> saves a picture of every dialog.

#include "crashreport/core/message_table.h"
#include "crashreport/core/settings_files.h"
#include "crashreport/dialogs/detailed_dialog.h"
#include "crashreport/dialogs/exception_dialogs.h"
#include "crashreport/dialogs/keep_in_front.h"
#include "crashreport/dialogs/system_style_dialog.h"
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/report/bug_report.h"
#include "crashreport/tests/stack_entries.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// Puts the crash dialogs up over a made-up report and checks what they leave behind: choices in
// the state record, texts in the context, sizes and the e-mail address in the ini file. A test
// either builds a dialog itself or calls ShowExceptionDialogs, whose callback gets a dialog while
// its clicks can still be queued. The queueing goes through whenShown, because a modal dialog
// holds the test in its event loop until something closes it. The context points at the fixture's
// options, so a test sets those before the dialog is built.
std::string text(int n)
{
    return std::string(DefaultMessageText(n));
}

// The last argument follows from the line: 2 for an entry with a line number, 0 when the line is
// 0.
TCrashStackEntry entry(std::uint32_t thread, std::uint8_t flag, std::uint8_t exception, std::uint64_t address,
                       std::string unit, std::string cls, std::string proc, int line)
{
    return test::StackEntry(thread, flag, exception, address, unit, cls, proc, line, line ? 2 : 0);
}

std::string sampleReport()
{
    // Thread 4242 comes back with flag 0 after 4243, and that entry gets a title of its own. The
    // page therefore has three titles and four entries, the 7 rows the first test counts.
    static const TCrashStackList stack = {
        entry(4242, 1, 1, 0x5555555A1B2C, "player.cpp", "Player", "play", 120),
        entry(4242, 1, 0, 0x5555555A1000, "main.cpp", "", "main", 33),
        entry(4243, 1, 0, 0x5555555A2000, "update.cpp", "Updater", "run", 55),
        entry(4242, 0, 0, 0x5555555A3000, "threads.cpp", "Pool", "start", 10)};
    static TCrashModuleInfo module;
    // The module spans 0x555555554000 up to 0x555555654000 (1048576 is 0x100000), so all four
    // stack addresses fall inside it; the top one is at offset 0x4DB2C.
    module.handle = 0x555555554000;
    module.fileName = "/opt/ferlio/Ferlio";
    module.size = 1048576;
    TBugReportInput in;
    in.Text = text;
    ItemOf(in.General, TGeneralItem::NameDescription) = "Ferlio";
    ItemOf(in.General, TGeneralItem::Address) = "00005555555A1B2C";
    ItemOf(in.General, TGeneralItem::Type) = "EAccessViolation";
    ItemOf(in.General, TGeneralItem::Message) =
        "Access violation at address 00005555555A1B2C. Read of address 0.";
    ItemOf(in.General, TGeneralItem::Id) = "1A2B";
    // Empty at first; the system style test checks that the address typed there ends up in this
    // item.
    ItemOf(in.General, TGeneralItem::Email) = "";
    // The input keeps the addresses of the stack and the module, so both must live until
    // BuildBugReport has returned.
    in.Stack = &stack;
    // Any id but 4242 gets the second title, which here means 4243.
    in.Threads = [](std::uint32_t id) {
        return id == 4242 ? TThreadTitleInfo {true, "Normal", "", true, ""}
                          : TThreadTitleInfo {true, "Low", "TUpdateThread", false, "updater"};
    };
    in.Modules = {&module};
    TCrashProcessInfo process;
    process.processId = 4242;
    process.path = "/opt/ferlio/Ferlio";
    process.priorityClass = 32;
    process.threads = 5;
    process.memory = 52 << 20;
    in.Processes = {process};
    in.Registers.Valid = true;
    in.Registers.Rip = 0x5555555A1B2C;
    return BuildBugReport(in).Text + ""; // the listing needs real memory; the CPU section shows its registers
}

void shoot(QWidget &widget, const char *name)
{
    // Without the variable this does nothing. The folder has to exist already, because saving a
    // pixmap creates no folders.
    if (const char *folder = std::getenv("CRASHTRAP_DIALOG_SHOTS"))
        widget.grab().save(QString(folder) + "/" + name + ".png");
}

// Runs `action` once the dialog (or message box) is up, then lets it close.
void whenShown(QDialog &dialog, std::function<void()> action)
{
    // The zero timer fires only when an event loop runs, so this must be called before the
    // dialog's exec() and not after it. The action is copied because this function has returned by
    // then, while the dialog is held by reference. Naming the dialog as the timer's context drops
    // the call if the dialog dies first.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        // An EXPECT, so that the action still runs after a timeout. An ASSERT would leave the
        // lambda without closing the dialog, and a modal loop would never end.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 2000));
        action();
    });
}

// Each test gets a fresh fixture, so options, state and ini file never carry over between tests.
// Inside a test they do, which is why the loops over cases reset the state themselves.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.EmailSendMode = 2;
        // The bits 0x02, 0x10 and 0x20. With them the detailed dialog has six pages, with 0 only
        // two.
        options.LogOptions = 0x32;
        // 0x18F already contains 0x04, so the value stays 0x18F. Bit 0x01 presets the send choice
        // and 0x02 the screenshot; 0x10 (detailed at once) and 0x20 (stay on top) are off, and
        // tests add them when needed.
        options.DialogOptions = 0x18F | 0x04;
        options.SupportLocation = "https://support.example.test/";
        options.ErrorsBeforeTerminate = 0;
        ctx.Options = &options;
        ctx.Text = text;
        ctx.ReportText = sampleReport();
        ctx.ExceptionMessage = "Access violation at address 00005555555A1B2C. Read of address 0.";
        // The file does not exist yet, so the first dialog of a test opens with its default
        // geometry unless the test writes entries beforehand.
        ctx.IniFile = dir.filePath("CrashTrap.ini").toStdString();
        // A fixed area keeps the placement checks independent of the real screen.
        ctx.WorkArea = QRect(0, 0, 1024, 768);
    }
    QTemporaryDir dir;
    TCrashOptionsRecord options;
    TDialogContext ctx;
    // Type picks the dialog: 1 the message box, 2 the system style, 3 the detailed one.
    // ShowExceptionDialogs leaves it at 0 when no further dialog is due.
    TDialogState state;
};

TEST_F(DialogsTest, DetailedDialogShowsEveryPageFromTheReport)
{
    state.Type = 3;
    options.DialogOptions |= 0x10; // detailed mode at once
    TDetailedDialog dialog(state, ctx);
    dialog.show();
    // An ASSERT, because the loop below uses the six names by tab index.
    ASSERT_EQ(dialog.Tabs()->count(), 6);
    const char *names[] = {"detailed_general",   "detailed_callstack", "detailed_modules",
                           "detailed_processes", "detailed_assembler", "detailed_cpu"};
    for (int tab = 0; tab < 6; ++tab) {
        dialog.Tabs()->setCurrentIndex(tab);
        // No exec() runs here, so pending events are handled by hand to lay out and paint the page
        // before its picture is taken.
        QApplication::processEvents();
        shoot(dialog, names[tab]);
    }
    auto *stack = dialog.Tabs()->widget(1)->findChild<QTreeWidget *>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->topLevelItemCount(), 7) << "three thread titles and four entries";
    auto *modules = dialog.Tabs()->widget(2)->findChild<QTreeWidget *>();
    ASSERT_EQ(modules->topLevelItemCount(), 1);
    EXPECT_EQ(modules->topLevelItem(0)->text(1), "Ferlio");
    EXPECT_TRUE(dialog.TerminateButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.TerminateButton()->text(), "&Restart");
    EXPECT_TRUE(dialog.SendBox()->isChecked());
    EXPECT_TRUE(dialog.CopyBox()->isVisibleTo(&dialog));
}

TEST_F(DialogsTest, WithoutPageOptionsOnlyGeneralAndCallStackAndAMissingFirstPageFallsBack)
{
    options.LogOptions = 0;
    // Only indexes 0 and 1 exist without the page options, so tab 4 cannot be brought to the
    // front.
    options.ForegroundTab = 4;
    TDetailedDialog dialog(state, ctx);
    EXPECT_EQ(dialog.Tabs()->count(), 2);
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 0);
}

TEST_F(DialogsTest, DetailedDialogButtonsLeaveTheirChoices)
{
    // The order of the cases matters, since the options are not reset between them. The first two
    // expect the send choice preset by bit 0x01; the third unticks the box, which clears that bit
    // for whatever follows.
    struct Case {
        const char *what;
        std::function<void(TDetailedDialog &)> press;
        bool terminate, cancelled, send, copy;
    } cases[] = {
        {"OK continues", [](TDetailedDialog &d) { d.OkButton()->click(); }, false, false, true, false},
        {"restart", [](TDetailedDialog &d) { d.TerminateButton()->click(); }, true, false, true, false},
        {"copy and no send",
         [](TDetailedDialog &d) {
             d.CopyBox()->setChecked(true);
             d.SendBox()->setChecked(false);
             d.OkButton()->click();
         },
         false, false, false, true},
        {"Escape cancels", [](TDetailedDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, false, true,
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the choices of the case before. Type has to be set again as well, since the last
        // run ended with 0.
        state = TDialogState {};
        state.Type = 3;
        ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
            auto *detailed = dynamic_cast<TDetailedDialog *>(&d);
            // A failed ASSERT leaves only this callback, not the test.
            ASSERT_NE(detailed, nullptr);
            whenShown(d, [detailed, &c] { c.press(*detailed); });
        });
        EXPECT_EQ(state.Type, 0);
        EXPECT_EQ(state.TerminateChosen, c.terminate);
        EXPECT_EQ(state.Cancelled, c.cancelled);
        EXPECT_EQ(state.SendChosen, c.send);
        EXPECT_EQ(state.CopyChosen, c.copy);
        EXPECT_TRUE(state.Painted);
    }
    EXPECT_EQ(options.DialogOptions & 0x01, 0) << "the next dialog starts with the last send choice";
}

TEST_F(DialogsTest, GeometryIsKeptInCrashTrapIni)
{
    options.DialogOptions |= 0x10;
    {
        // The dialog is closed with OK and destroyed at the end of this block, so both have
        // happened before the ini file is read.
        TDetailedDialog dialog(state, ctx);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The default width, as nothing is stored yet.
        EXPECT_EQ(dialog.width(), 745);
        dialog.Tabs()->setCurrentIndex(1); // the call-stack columns are saved too
        dialog.setGeometry(100, 80, 700, 500);
        // Lets the new geometry reach the dialog before OK closes it.
        QApplication::processEvents();
        dialog.OkButton()->click();
    }
    EXPECT_EQ(ReadIniString(ctx.IniFile, "Coordinates", "Width", ""), "700");
    EXPECT_EQ(ReadIniString(ctx.IniFile, "Coordinates", "WindowsState", ""), "1");
    EXPECT_FALSE(ReadIniString(ctx.IniFile, "Coordinates", "Col0", "").empty());
    TDetailedDialog again(state, ctx);
    // This dialog is never shown, so the stored width must already be applied by the constructor.
    EXPECT_EQ(again.width(), 700);

    // Only Left changes; 5000 lies far beyond the 1024 wide work area, while the stored size
    // remains usable.
    WriteIniString(ctx.IniFile, "Coordinates", "Left", "5000");
    TDetailedDialog outside(state, ctx);
    EXPECT_TRUE(ctx.WorkArea.contains(outside.geometry().topLeft()))
        << "a place off the work area is centred";
}

TEST_F(DialogsTest, SystemStyleDialogSendsAndTakesAValidEmail)
{
    // SetUp's 0x32 already has this bit, so the value does not change.
    options.LogOptions |= 0x02;
    state.Type = 2;
    ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
        auto *dialog = dynamic_cast<TSystemStyleDialog *>(&d);
        ASSERT_NE(dialog, nullptr);
        whenShown(d, [this, dialog] {
            shoot(*dialog, "system_style");
            dialog->EmailEdit()->setText("abc");
            // This must be queued before the click below. The click on Send opens the message box,
            // whose own event loop keeps click() from returning, and the timer fires inside that
            // loop.
            QTimer::singleShot(0, [this] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), "Invalid email.");
                box->accept();
                // Accepting the box takes it off the modal stack, so the dialog is the active
                // modal widget again, although the first click has not returned yet. The second
                // click on Send therefore runs nested in the first.
                auto *dialog = dynamic_cast<TSystemStyleDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr) << "an invalid address keeps the dialog open";
                dialog->EmailEdit()->setText("ann@example.test");
                dialog->StepsEdit()->setPlainText("  clicked play  ");
                dialog->SendButton()->click();
            });
            dialog->SendButton()->click();
        });
    });
    EXPECT_TRUE(state.SendChosen);
    // The blanks around the typed steps are trimmed.
    EXPECT_EQ(ctx.ReproduceText, "clicked play");
    const auto email = ctx.ReportText.find("\r\n  3.3 Email");
    ASSERT_NE(email, std::string::npos);
    // The match begins with the line break in front of the item, so the search for the end starts
    // 2 characters later. Starting at the match itself would find that same break and give an
    // empty string.
    EXPECT_EQ(ctx.ReportText.substr(email, ctx.ReportText.find("\r\n", email + 2) - email),
              "\r\n  3.3 Email     : ann@example.test");
    EXPECT_EQ(ReadIniString(ctx.IniFile, "User", "Email", ""), "ann@example.test");
}

TEST_F(DialogsTest, ClickHereLeadsToTheDetailedDialogInDetailedMode)
{
    state.Type = 2;
    int shown = 0;
    // The callback runs once per dialog: first for the system style one, whose OpenDetails closes
    // it, then for the detailed one that follows in the same call. That makes 2.
    ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
        ++shown;
        if (auto *s = dynamic_cast<TSystemStyleDialog *>(&d))
            whenShown(d, [s] { s->OpenDetails(); });
        else if (auto *detailed = dynamic_cast<TDetailedDialog *>(&d))
            whenShown(d, [this, detailed] {
                // Option 0x10 is off in this test, so the detailed mode comes from the click
                // alone.
                EXPECT_TRUE(state.DetailedMode);
                EXPECT_TRUE(detailed->Tabs()->isVisible());
                EXPECT_FALSE(detailed->DetailsButton()->isVisible());
                detailed->OkButton()->click();
            });
    });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(state.Type, 0);
}

TEST_F(DialogsTest, MessageBoxShowsOnceAndCompactModeShowsTheMessage)
{
    state.Type = 1;
    int shown = 0;
    ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
        ++shown;
        whenShown(d, [&d] {
            shoot(d, "message_box");
            d.accept();
        });
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(state.Type, 0);

    // Bit 0x10 is not in SetUp's value either; clearing it states the condition for the compact
    // mode, where the tabs exist but are hidden.
    options.DialogOptions &= ~0x10;
    TDetailedDialog compact(state, ctx);
    compact.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&compact));
    shoot(compact, "detailed_compact");
    EXPECT_FALSE(compact.Tabs()->isVisible());
    EXPECT_EQ(compact.findChild<QLabel *>("message")->text().toStdString(), ctx.ExceptionMessage);
}

TEST_F(DialogsTest, ATerminateOrRestartTakenBackByAHandlerAsksAgain)
{
    struct Case {
        const char *what;
        // True lets the choice stand; false takes it back and the dialog is shown again, so
        // {false, true} gives two dialogs.
        std::vector<bool> answers; // the handlers' word on each terminate choice
        int shown;
        bool terminate;
    } cases[] = {
        {"handlers let it stand", {true}, 1, true},
        {"taken back once, then chosen again", {false, true}, 2, true},
        {"no handler", {}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state = TDialogState {};
        state.Type = 3;
        std::size_t asked = 0;
        // The handler refers to variables of one pass of the loop, so it must not survive into the
        // next. The case without a handler also needs it empty.
        ctx.TerminateChosen = nullptr;
        if (!c.answers.empty())
            ctx.TerminateChosen = [&] { return c.answers.at(asked++); };
        int shown = 0;
        ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
            ++shown;
            auto *detailed = dynamic_cast<TDetailedDialog *>(&d);
            ASSERT_NE(detailed, nullptr);
            whenShown(d, [detailed] { detailed->TerminateButton()->click(); });
        });
        EXPECT_EQ(shown, c.shown);
        // Each answer must be used exactly once; a question too many would already throw in at().
        EXPECT_EQ(asked, c.answers.size());
        EXPECT_EQ(state.TerminateChosen, c.terminate);
        EXPECT_EQ(state.Type, 0);
    }
}

TEST_F(DialogsTest, TheSystemStyleDialogSendsTheScreenshotAsItsOptionsSay)
{
    struct Case {
        std::uint16_t dialogOptions;
        bool screenshot;
    } cases[] = {{0x18F, true}, {0x18D, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialogOptions);
        options.DialogOptions = c.dialogOptions;
        state = TDialogState {};
        state.Type = 2;
        ShowExceptionDialogs(state, ctx, false, [&](QDialog &d) {
            auto *dialog = dynamic_cast<TSystemStyleDialog *>(&d);
            ASSERT_NE(dialog, nullptr);
            whenShown(d, [dialog] { dialog->SendButton()->click(); });
        });
        EXPECT_TRUE(state.SendChosen);
        EXPECT_EQ(state.ScreenshotChosen, c.screenshot);
    }
}

TEST_F(DialogsTest, TheAddressColumnsShowSixteenDigitsWhateverWasStored)
{
    // A width of 40 is too small for sixteen digits. Both entries have to be written before the
    // dialog is built, as that is when stored geometry is read.
    WriteIniString(ctx.IniFile, "Coordinates", "Col0", "40");
    WriteIniString(ctx.IniFile, "Coordinates", "ColMod0", "40");
    options.DialogOptions |= 0x10;
    TDetailedDialog dialog(state, ctx);
    dialog.show();
    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        dialog.Tabs()->setCurrentIndex(tab);
        auto *list = dialog.Tabs()->widget(tab)->findChild<QTreeWidget *>();
        ASSERT_NE(list, nullptr);
        // the digits, the row's picture (16) and a nested thread's indentation
        EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance("00005555555A1B2C") + 16 + 14);
    }
}

TEST_F(DialogsTest, ANewWindowOfTheProcessGivesTheActivationBackToTheDialog)
{
    struct Case {
        const char *what;
        bool before, topmost, own;
        bool dialogActiveAgain;
    } cases[] = {
        {"a window opened after the dialog", false, false, false, true},
        {"a window that was there before", true, false, false, false},
        {"the dialog stays on top anyway", false, true, false, false},
        {"a window of the dialog's own", false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options.DialogOptions = static_cast<std::uint16_t>(c.topmost ? 0x18F | 0x20 : 0x18F);
        std::unique_ptr<QWidget> early;
        // The window is only created here and shown later, so what counts as there before is that
        // it exists, not that it is visible.
        if (c.before)
            early = std::make_unique<QWidget>();
        TDetailedDialog dialog(state, ctx);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Declared after the dialog and so destroyed before it. A window with the dialog as parent
        // then leaves the parent's child list first and is not deleted twice.
        std::unique_ptr<QWidget> late;
        QWidget *other = early.get();
        if (!other) {
            // A child of the dialog needs Qt::Window to be a window of its own; without the flag
            // it would be embedded in the dialog and could not take the activation.
            late =
                std::make_unique<QWidget>(c.own ? &dialog : nullptr, c.own ? Qt::Window : Qt::WindowFlags());
            other = late.get();
        }
        TKeepInFront *keeper = nullptr;
        // The keeper is a direct child of the dialog, and it must be there in every case, also
        // when the dialog stays on top.
        for (QObject *child : dialog.children())
            if (auto *k = dynamic_cast<TKeepInFront *>(child))
                keeper = k;
        ASSERT_NE(keeper, nullptr);
        other->show();
        other->activateWindow();
        if (c.dialogActiveAgain) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other; }, 10000));
            // To show that nothing happens, the test lets the keeper work first: from 5 ticks it
            // waits for at least 9, and only then checks that the other window is still active.
            const int ticks = keeper->Ticks();
            ASSERT_TRUE(QTest::qWaitFor([&] { return keeper->Ticks() > ticks + 3; }, 10000));
            EXPECT_EQ(QApplication::activeWindow(), other);
        }
    }
}

TEST_F(DialogsTest, RequestAndProgressDialogs)
{
    ctx.ReproduceText = "old";
    TRequestDialog request(ctx);
    // Has to come before exec(), which returns only once the button has been clicked.
    whenShown(request, [&request] {
        shoot(request, "request");
        request.Edit()->setPlainText(" new steps \n");
        request.findChild<QPushButton *>()->click();
    });
    request.exec();
    EXPECT_EQ(ctx.ReproduceText, "new steps");

    TSendProgressDialog progress(text);
    // Open() returns at once, unlike exec(), so the test drives this dialog directly without
    // whenShown.
    progress.Open();
    progress.SetStatus("Message 1/1: Sending message...");
    progress.SetProgress(60);
    progress.SetProgress(30);
    EXPECT_EQ(progress.Bar()->value(), 60) << "the bar only moves forward";
    shoot(progress, "progress");
    progress.Close();
    EXPECT_FALSE(progress.IsOpen());
}

} // namespace
} // namespace crashtrap
