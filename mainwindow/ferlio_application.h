#pragma once

// The program's application object: an exception that escapes an event handler goes to the crash
// reporter as one the program handles, and the program then goes on as the reporter decides, instead
// of ending in std::terminate. One the reporter hands back is written to the error log.

#include <QApplication>

namespace ferlio {

class TFerlioApplication : public QApplication {
public:
    TFerlioApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ferlio
