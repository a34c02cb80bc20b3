#include "mainwindow/program_main.h"

#include "foundation/app_paths.h"
#include "foundation/lang_messages.h"
#include "foundation/language_file.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/threads_manager.h"
#include "mainwindow/ferlio_application.h"
#include "mainwindow/fonts_warm_up.h"
#include "mainwindow/installation_mode.h"
#include "mainwindow/main_window.h"
#include "mainwindow/program_instance.h"
#include "platform/diag/problem_log.h"
#include "platform/instance/display_loss.h"
#include "platform/instance/termination_signals.h"
#include "platform/process/processes.h"
#include "platform/system/version_stamp.h"
#include "update/install_journal.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace ferlio {

namespace {

// A kill, Ctrl+C, a hang-up and the end of the desktop session save as Exit does.
void connectSessionEnd(QApplication &app, platform::TerminationSignals &termination, TfrmMain &window)
{
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested, &window,
                     [&window](int number) {
                         WriteLog("Ending on signal " + std::to_string(number));
                         window.close();
                     });
    // The session may still be cancelled: save, and go on.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &) { window.SaveAll(); });
    // Any other way out of the loop (the session's end among them) shuts down as Exit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.ShutdownApplication(); });
}

// Without a face the program would run with no window while holding the single-instance lock, so
// every later start would hand over to it: it says so and ends instead.
int endWithoutSkin(platform::SingleInstance &instance)
{
    instance.release();
    const std::string text =
        LangMessage("SkinCannotBeLoaded",
                    "The skin cannot be loaded from %s. Ferlio ends; installing it again "
                    "mends the skin.",
                    {GetDefaultSkinPath()});
    WriteLog(text, true);
    ShowInfo(text, nullptr);
    return 1;
}

// Never a second instance on the same files, and never a silent end.
int refuseToStart(const platform::SingleInstance::Refusal &refusal)
{
    ChooseCurLanguage();
    LoadLanguageStrings();
    const std::string text =
        refusal.kind == platform::SingleInstance::Refusal::Kind::NoAnswer
            ? LangMessage("InstanceDoesNotAnswer",
                          "Ferlio is already running but does not answer. End it, then start Ferlio again.")
            : LangMessage("InstancePlaceUnsafe",
                          "Ferlio cannot start: %s cannot be used to keep Ferlio to one running copy (%s).",
                          {refusal.path, refusal.reason});
    WriteLog(text, true);
    ShowInfo(text, nullptr);
    return 1;
}

// True when the program's own file was replaced.
bool finishInterruptedInstalls()
{
    const std::string program = GetExePath() + kProgramFileName;
    for (const std::string &target : FinishInterruptedInstalls(AppPath() + "temp/"))
        if (std::filesystem::path(target).lexically_normal() ==
            std::filesystem::path(program).lexically_normal())
            return true;
    return false;
}

} // namespace

int ProgramMain(int argc, char **argv, const std::function<void()> &onFirstIdle)
{
    platform::setProblemSink([](const std::string &line) { WriteLog(line, true); });

    if (RunUpgrade(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)))
        return 0;

    // Before the application object: a later start hands over and ends without touching the display.
    platform::SingleInstance instance(kInstanceName);
    const platform::SingleInstance::Claim claim = instance.claim();
    if (claim == platform::SingleInstance::Claim::Other)
        return 0;
    // Only the one instance may finish an install a kill cut short; when that put a new program in
    // place, the new program runs instead of this one.
    if (claim == platform::SingleInstance::Claim::First && finishInterruptedInstalls()) {
        instance.release();
        platform::startDetached(GetExePath() + kProgramFileName, {}, {});
        return 0;
    }

    // Wayland sessions run the program in XWayland: the shaped windows, global hotkeys and
    // window placement need X.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    FontsWarmUp fonts;
    TFerlioApplication app(argc, argv);
    fonts.applicationBuilt();
    // Declared after the application, so that it goes first: the worker fills the application's fonts.
    const auto fontsFirst = qScopeGuard([&fonts] { fonts.finish(); });
    QApplication::setQuitOnLastWindowClosed(false);
    // libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Ferlio");
    QApplication::setApplicationVersion(QString::fromStdString(platform::programVersion()));
    if (claim == platform::SingleInstance::Claim::Refused)
        return refuseToStart(instance.refusal());
    instance.listen();

    int result = 0;
    {
        TfrmMain window;
        if (window.SkinLoaded()) {
            // Only once there is a shut-down to run: before, a signal ends the process as usual.
            platform::TerminationSignals termination;
            connectSessionEnd(app, termination, window);
            // The X server ending (the session's end) takes the process down with it at once: the
            // shut-down runs first, and the jobs end before the process's objects go.
            platform::DisplayLoss displayLoss([&window] {
                WriteLog("Ending: the display is gone");
                window.ShutdownApplication();
                ThreadsManager().Shutdown();
            });
            // A later start's request goes to the video window, which brings the main window up.
            QObject::connect(&instance, &platform::SingleInstance::showInstanceRequested, &window, [&window] {
                WriteLog("Brought to the front by a second start");
                window.Video().PostShowInstance();
            });
            window.ShowAtStart();
            if (onFirstIdle)
                QTimer::singleShot(0, &window, onFirstIdle);
            result = app.exec();
        } else {
            result = endWithoutSkin(instance);
        }
        ThreadsManager().Shutdown();
    }
    FreeThreadsManager();
    instance.stopListening();
    return result;
}

} // namespace ferlio
