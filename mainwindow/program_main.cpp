#include "mainwindow/program_main.h"

#include "foundation/log.h"
#include "foundation/threads_manager.h"
#include "mainwindow/ferlio_application.h"
#include "mainwindow/installation_mode.h"
#include "mainwindow/main_window.h"
#include "mainwindow/program_instance.h"
#include "platform/diag/problem_log.h"
#include "platform/system/version_stamp.h"
#include "playback/video/ferlio_video.h"

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <string>
#include <vector>

namespace ferlio {

int ProgramMain(int argc, char **argv, const std::function<void()> &onFirstIdle)
{
    platform::setProblemSink([](const std::string &line) { WriteLog(line, true); });

    if (RunUpgrade(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)))
        return 0;

    // Before the application object: a later start hands over and ends without touching the display.
    platform::SingleInstance instance(kInstanceName);
    if (instance.claim() == platform::SingleInstance::Claim::Other)
        return 0;

    // Wayland sessions run the program in XWayland: the shaped windows, global hotkeys and
    // window placement need X.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    TFerlioApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // libmpv refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Ferlio");
    QApplication::setApplicationVersion(QString::fromStdString(platform::programVersion()));
    instance.listen();

    int result = 0;
    {
        TfrmMain window;
        // A later start's request goes to the video window, which brings the main window up.
        QObject::connect(&instance, &platform::SingleInstance::showInstanceRequested, &window, [&window] {
            WriteLog("Brought to the front by a second start");
            window.Video().PostShowInstance();
        });
        window.ShowAtStart();
        if (onFirstIdle)
            QTimer::singleShot(0, &window, onFirstIdle);
        result = app.exec();
        ThreadsManager().Shutdown();
    }
    FreeThreadsManager();
    instance.stopListening();
    return result;
}

} // namespace ferlio
