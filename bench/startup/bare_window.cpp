// The floor: the least a Qt Widgets program does to show a main window and reach its first idle
// moment.

#include "bench/startup/idle_report.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Ferlio");
    window.show();
    QTimer::singleShot(0, &window, [] {
        ReportIdle();
        QCoreApplication::quit();
    });
    return app.exec();
}
