#include "mainwindow/program_instance.h"

#include "foundation/log.h"

#include <QWidget>

namespace ferlio {

const char *const kInstanceName = "ferlio-{35B46C3B-ABD0-4825-9977-25E68738674F}";

void ShowAndRaise(QWidget &mainWindow)
{
    if (mainWindow.isMinimized())
        mainWindow.showNormal();
    else
        mainWindow.show();
    mainWindow.raise();
    mainWindow.activateWindow();
}

void ConnectShowInstance(platform::SingleInstance &instance, QWidget &mainWindow)
{
    QObject::connect(&instance, &platform::SingleInstance::showInstanceRequested, &mainWindow, [&mainWindow] {
        WriteLog("Brought to the front by a second start");
        ShowAndRaise(mainWindow);
    });
}

} // namespace ferlio
