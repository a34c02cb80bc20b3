#include "foundation/app_paths.h"

#include <QApplication>
#include <QMainWindow>
#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Ferlio");
    QMainWindow window;
    window.setWindowTitle("Ferlio");
    window.show();
    return app.exec();
}
