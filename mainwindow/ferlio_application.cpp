#include "mainwindow/ferlio_application.h"

#include "crashreport/capture/raise_capture.h"
#include "foundation/log.h"

namespace ferlio {

namespace {

constexpr const char *kNotifyContext = "TFerlioApplication.notify";

} // namespace

TFerlioApplication::TFerlioApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TFerlioApplication::notify(QObject *receiver, QEvent *event)
{
    // An exception the reporter hands back goes to the program's own handling: the error log.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        if (crashtrap::ExceptionManager() != 0)
            LogException(kNotifyContext, error);
        return false;
    } catch (...) {
        if (crashtrap::ExceptionManager() != 0)
            LogException(kNotifyContext, "unknown", "");
        return false;
    }
}

} // namespace ferlio
