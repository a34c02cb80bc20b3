// The floor: the least a Qt Widgets program does to show a main window and reach its first idle
// moment.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Ferlio");
    window.show();
    QTimer::singleShot(0, &window, [] {
        std::puts("idle");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
