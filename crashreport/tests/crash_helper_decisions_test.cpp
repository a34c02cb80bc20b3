// The crash helper run in this process on a hand-over file: what processing decided in the failed
// process (a duplicate, a filter's dialog and message, the count of reports) shapes the dialog, the
// user's choice comes back as the exit status, and the report is stored after the dialog with what
// the user typed.

#include "crashreport/capture/crash_helper.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/dialogs/detailed_dialog.h"
#include "crashreport/dialogs/system_style_dialog.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/report/log_file.h"
#include "crashreport/report/log_item.h"
#include "crashreport/tests/log_file_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace crashtrap {
namespace {

// Runs CrashHelperMain inside the test process on a hand-over file and answers the dialog it opens
// from a timer. SetUp fills the options and the hand-over that a test shares; the test changes the
// fields it is about and calls run(), which writes the file, records in seen what was shown and
// returns the helper's exit status. Where a report is stored, the log is opened again from disk to
// check it. Two tests also run the build's options tool as a shell command: one feeds its result
// to the dialog, the other expects a refusal.
std::string sampleReport()
{
    TLogItem items(1);
    items.AddGroup("Application");
    items.AddItem("Name/Description", "Ferlio");
    items.AddGroup("Exception");
    items.AddItem("Type", "std::runtime_error");
    items.AddItem("Message", "The stream could not be opened.");
    items.AddItem("ID", "1A2B");
    items.AddItem("Count", "1");
    items.AddGroup("User");
    items.AddItem("ID", "ann");
    items.AddItem("Name", "Ann");
    // Left empty so that an address found here after a run can only come from the dialog. The log
    // is later read by position: User is the third group and Email its third item, hence "3.3", as
    // the exception's message is "2.2". A group or item added before them shifts these numbers.
    items.AddItem("Email", "");
    return "CrashTrap 7.0.0\r\n\r\n" + items.Text() + "\r\n\r\n" + test::callStackSection();
}

// What the helper showed.
struct TSeen {
    // Can also be "detailed", or the class name Qt reports for a dialog that run() has no branch
    // for, so that a failed comparison names what appeared.
    std::string Kind; // "none", "message box", "system"
    std::string Message;
    // This flag and the next are read from the system style dialog alone; for other kinds they
    // stay false.
    bool SendOffered = false;
    bool TerminateShown = false;
};

// Options and hand-over live as long as the fixture, so within one test a value set for one run()
// still holds in the next unless it is set again.
class CrashHelperDecisionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same path as the hand-over's log file, inside the temporary folder, so stored
        // reports vanish with it.
        options.Set(&TCrashOptionsRecord::OutputPath, dir.filePath("Ferlio.elf").toStdString());
        // A send mode with a host and an address is what makes the dialog offer sending; the cases
        // that expect no offer get there by other means.
        options.Set(&TCrashOptionsRecord::EmailSendMode, std::uint8_t(2));
        options.Set(&TCrashOptionsRecord::SmtpHost, std::string("127.0.0.1"));
        options.Set(&TCrashOptionsRecord::EmailAddresses, std::string("crash@example.test"));
        // The limit that the count of reports is held against: a count of 1 shows no terminate
        // box, a count of 4 does.
        options.Set(&TCrashOptionsRecord::ErrorsBeforeTerminate, 3);
        options.Set(&TCrashOptionsRecord::TerminateOperation, std::uint8_t(2));
        TCrashModuleOptionsEx::SetCurrent(&options);
        configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8()); // the remembered e-mail

        handOver.Report = sampleReport();
        handOver.LogFileName = dir.filePath("Ferlio.elf").toStdString();
        handOver.ModuleFileName = "/proc/self/exe";
        handOver.ExceptionMessage = "The stream could not be opened.";
    }
    void TearDown() override
    {
        // The current options point into this fixture, so the pointer has to be cleared before the
        // fixture is destroyed.
        TCrashModuleOptionsEx::SetCurrent(nullptr);
        // A null array means that the variable was not set, an empty one that it was set to
        // nothing, so testing for null puts back either state as it was.
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
    }

    // Runs the helper; `act` answers the dialog it shows (by default: do not send).
    int run(const std::function<void(QWidget &)> &act = {})
    {
        // Written anew for each run, since the helper sees changes to handOver only through this
        // file.
        const std::string file = WriteHelperHandOver(handOver, dir.path().toStdString());
        // Reset first, so that a run without a dialog reports "none" and not what the run before
        // it showed.
        seen = {"none", "", false, false};
        QTimer watch;
        // CrashHelperMain does not return while its modal dialog is open, so the answer must come
        // from inside the dialog's event loop. The captured locals outlive the timer's work
        // because the call ends before run() does.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // The dialog object exists before its window is on the screen; until then the timer
            // just tries again 10 ms later.
            if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
                return;
            // Stopped before answering, so a run answers one dialog. Whatever the answer itself
            // opens is for the callback to close.
            watch.stop();
            modal->repaint(); // painted, as a dialog the user sees (else the helper falls back to a box)
            // Pictures are taken only when this variable names a folder. The counter belongs to
            // the fixture, so the runs of one test give helper_1.png, helper_2.png and so on.
            if (const char *folder = std::getenv("CRASHTRAP_DIALOG_SHOTS"))
                modal->grab().save(QString(folder) + "/helper_" + QString::number(++shots) + ".png");
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen = {"message box", box->text().toStdString(), false, false};
                box->accept();
            } else if (auto *dialog = dynamic_cast<TSystemStyleDialog *>(modal)) {
                seen.Kind = "system";
                seen.Message = modal->findChild<QPlainTextEdit *>("message")->toPlainText().toStdString();
                // isVisibleTo asks whether the button would show with its dialog, so it tells a
                // button hidden on purpose from one whose window is not showing.
                seen.SendOffered = dialog->SendButton()->isVisibleTo(dialog);
                seen.TerminateShown = dialog->TerminateBox()->isVisibleTo(dialog);
                if (act)
                    act(*dialog);
                else
                    dialog->DontSendButton()->click();
            } else if (auto *detailed = dynamic_cast<TDetailedDialog *>(modal); detailed && act) {
                seen.Kind = "detailed";
                act(*detailed);
            } else {
                // Reached also by a detailed dialog when no callback was given. Closing it lets
                // the helper return, and the recorded name then fails the comparison instead of
                // the test hanging.
                seen.Kind = modal->metaObject()->className();
                modal->close();
            }
        });
        // Started before the helper, but it ticks only once an event loop runs; if no dialog
        // comes, the timer dies with this call.
        watch.start(10);
        return CrashHelperMain(file);
    }

    QTemporaryDir dir;
    QByteArray configHome;
    TCrashModuleOptionsEx options {"/proc/self/exe"};
    THelperHandOver handOver;
    TSeen seen;
    int shots = 0;
};

TEST_F(CrashHelperDecisionsTest, EachDecisionOfTheFailedProcessShapesTheDialog)
{
    struct Case {
        const char *name;
        bool duplicate;
        std::uint8_t dialog;
        const char *custom;
        std::uint32_t count;
        TSeen expected;
    };
    // Dialog type 0 shows nothing, 1 a message box and 2 the system style dialog. An empty custom
    // message leaves the exception's own message in place. The counts 1 and 4 lie on either side
    // of the limit of 3 from SetUp.
    const Case cases[] = {
        {"first report", false, 2, "", 1, {"system", "The stream could not be opened.", true, false}},
        {"duplicate: never offered again",
         true,
         2,
         "",
         1,
         {"system", "The stream could not be opened.", false, false}},
        {"a filter's message",
         false,
         2,
         "The channel is gone.",
         1,
         {"system", "The channel is gone.", true, false}},
        {"a filter's message box",
         false,
         1,
         "The channel is gone.",
         1,
         {"message box", "The channel is gone.", false, false}},
        {"a filter's no dialog", true, 0, "", 1, {"none", "", false, false}},
        {"fourth report: restart offered",
         false,
         2,
         "",
         4,
         {"system", "The stream could not be opened.", true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every field that a case varies is assigned here, so no case depends on the one before
        // it.
        handOver.Duplicate = c.duplicate;
        handOver.DialogType = c.dialog;
        handOver.CustomMessage = c.custom;
        handOver.ProcessedCount = c.count;
        // The default answer never ticks the terminate box, so the program is to carry on in all
        // the cases, with or without a dialog.
        EXPECT_EQ(run(), kHelperContinue);
        EXPECT_EQ(seen.Kind, c.expected.Kind);
        EXPECT_EQ(seen.Message, c.expected.Message);
        EXPECT_EQ(seen.SendOffered, c.expected.SendOffered);
        EXPECT_EQ(seen.TerminateShown, c.expected.TerminateShown);
    }
}

TEST_F(CrashHelperDecisionsTest, TheRestartChosenInTheDialogIsTheExitStatus)
{
    // Past the limit of 3, otherwise the box ticked below would not be on offer.
    handOver.ProcessedCount = 4;
    const auto restart = [](QWidget &w) {
        auto &dialog = dynamic_cast<TSystemStyleDialog &>(w);
        // Ticked before the click, because the click ends the dialog and the exit status follows
        // from the box's state.
        dialog.TerminateBox()->setChecked(true);
        dialog.DontSendButton()->click();
    };
    EXPECT_EQ(run(restart), kHelperRestart);
    // The user's action stays the same and only the configured operation changes: 2 gives the
    // restart status, 1 the terminate status.
    options.Set(&TCrashOptionsRecord::TerminateOperation, std::uint8_t(1));
    EXPECT_EQ(run(restart), kHelperTerminate);
}

TEST_F(CrashHelperDecisionsTest, TheReportIsStoredAfterTheDialogWithTheEmailAndTheSteps)
{
    options.Set(&TCrashOptionsRecord::LogOptions, std::uint8_t(0x33));
    // Tells the helper that the failed process left the storing to it.
    handOver.SavePending = true;
    EXPECT_EQ(run([](QWidget &w) {
                  auto &dialog = dynamic_cast<TSystemStyleDialog &>(w);
                  ASSERT_NE(dialog.StepsEdit(), nullptr);
                  ASSERT_NE(dialog.EmailEdit(), nullptr);
                  dialog.StepsEdit()->setPlainText("picked a channel, pressed play");
                  dialog.EmailEdit()->setText("ann@example.test");
                  dialog.DontSendButton()->click();
              }),
              kHelperContinue);
    // A new log object reads the file back, so the checks see what reached the disk.
    TLogFile log(handOver.LogFileName, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.ReproduceText(0), "picked a channel, pressed play");
    EXPECT_EQ(log.ItemValue("2.2", 0), "The stream could not be opened.");
    EXPECT_EQ(log.ItemValue("3.3", 0), "ann@example.test");
    // The call stack of the sample report has to survive the rewriting that puts in the e-mail and
    // the steps.
    EXPECT_NE(log.CallStackText(0).find("nPlayClick"), std::string::npos);

    handOver.SavePending = false; // a duplicate: the failed process counted it, nothing is stored
    EXPECT_EQ(run(), kHelperContinue);
    // Still the one report from the first run; storing again would change this count.
    EXPECT_EQ(TLogFile(handOver.LogFileName, true).Count(), 1);
}

// Ferlio's own options, written by the build's tool with where reports go.
TCrashOptionsRecord programOptions(const QTemporaryDir &dir, const std::string &reportTo)
{
    const std::string block = dir.filePath("block").toStdString();
    // The single quotes keep the address one shell argument, and with an empty address the tool
    // still receives "ReportTo=".
    const std::string command = FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                  "/mainwindow/crash_report_options.txt " +
                                block + " 'ReportTo=" + reportTo + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(block, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Starts from the default options, over which the block's values are read; the record is
    // returned by value because this object ends here.
    TCrashModuleOptions read("");
    TCTDataContents contents;
    EXPECT_TRUE(ReadSectionBlock(bytes.str(), read, contents, false, true, {}));
    return read.Values();
}

TEST_F(CrashHelperDecisionsTest, WithoutAPlaceToSendToTheReportIsSavedOrCopiedElseItIsSent)
{
    struct Case {
        const char *reportTo;
        std::uint8_t emailMode, webMode;
        bool sendOffered;
    };
    // The scheme picks the channel: mailto sets e-mail mode 1, http web mode 1 and https web mode
    // 2. An empty address leaves both at 0, and then the dialog offers saving in place of sending.
    const Case cases[] = {
        {"", 0, 0, false},
        {"mailto:crashes@example.test", 1, 0, true},
        {"https://reports.example.test/upload", 0, 2, true},
        {"http://reports.example.test/upload", 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reportTo);
        const TCrashOptionsRecord ferlio = programOptions(dir, c.reportTo);
        EXPECT_EQ(ferlio.EmailSendMode, c.emailMode);
        EXPECT_EQ(ferlio.WebSendMode, c.webMode);
        // Just the fields that decide about sending and the dialog are taken over, so the log path
        // in the temporary folder stays.
        options.Set(&TCrashOptionsRecord::EmailSendMode, ferlio.EmailSendMode);
        options.Set(&TCrashOptionsRecord::WebSendMode, ferlio.WebSendMode);
        options.Set(&TCrashOptionsRecord::SendOptions, ferlio.SendOptions);
        options.Set(&TCrashOptionsRecord::DialogOptions, ferlio.DialogOptions);
        handOver.DialogType = ferlio.DialogType;
        const std::string saved = dir.filePath("chosen/report.txt").toStdString();
        std::filesystem::create_directories(dir.filePath("chosen").toStdString());
        // Without this, a file left by an earlier case could pass for the one saved now.
        std::filesystem::remove(saved);
        bool sendShown = false, screenshotShown = false, copyShown = false, saveShown = false;
        EXPECT_EQ(run([&](QWidget &w) {
                      auto &dialog = dynamic_cast<TDetailedDialog &>(w);
                      sendShown = dialog.SendBox()->isVisibleTo(&dialog);
                      screenshotShown = dialog.ScreenshotBox()->isVisibleTo(&dialog);
                      copyShown = dialog.CopyBox()->isVisibleTo(&dialog);
                      saveShown = dialog.SaveButton()->isVisibleTo(&dialog);
                      if (saveShown) {
                          // The click on Save blocks until the file chooser closes, so a second
                          // timer, started before the click, has to answer it.
                          QTimer choose;
                          QObject::connect(&choose, &QTimer::timeout, [&] {
                              // Until the chooser opens, the active modal widget is the detailed
                              // dialog itself; the cast then gives null and the timer waits for
                              // its next tick.
                              auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                              if (!chooser)
                                  return;
                              choose.stop();
                              chooser->selectFile(QString::fromStdString(saved));
                              // QFileDialog keeps accept() protected, so it is called by name
                              // through the meta-object.
                              QMetaObject::invokeMethod(chooser, "accept"); // as the Save button does
                          });
                          choose.start(10);
                          dialog.SaveButton()->click();
                      }
                      dialog.SendBox()->setChecked(false); // nothing leaves the test
                      dialog.OkButton()->click();
                  }),
                  kHelperContinue);
        EXPECT_EQ(seen.Kind, "detailed");
        EXPECT_EQ(sendShown, c.sendOffered);
        EXPECT_EQ(screenshotShown, c.sendOffered);
        EXPECT_TRUE(copyShown);
        EXPECT_EQ(saveShown, !c.sendOffered);
        if (!c.sendOffered) {
            std::ifstream in(saved, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // The saved file holds the report unchanged, including its \r\n line breaks.
            EXPECT_EQ(text.str(), handOver.Report);
        }
    }
}

TEST_F(CrashHelperDecisionsTest, APlaceToSendToThatIsNeitherMailNorWebIsRefusedByTheBuild)
{
    // The same tool and options file as in programOptions, where they succeed, so the ftp address
    // is what makes the difference. The tool's error output is dropped because an error is
    // expected.
    const std::string command = FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                  "/mainwindow/crash_report_options.txt " +
                                dir.filePath("block").toStdString() +
                                " ReportTo=ftp://example.test/ 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

} // namespace
} // namespace crashtrap
