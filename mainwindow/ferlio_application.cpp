#include "mainwindow/ferlio_application.h"

#include "crashreport/capture/raise_capture.h"

namespace ferlio {

TFerlioApplication::TFerlioApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TFerlioApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        crashtrap::ExceptionManager();
        return false;
    }
}

} // namespace ferlio
