#pragma once

// The keep-in-front timer of an exception dialog: every 10 ms, unless the dialog stays on top anyway,
// a window of this process that became active although it was not there when the dialog started (and
// is not one of the dialog's own, such as its message boxes) gives the activation back to the dialog.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace crashtrap {

class TKeepInFront : public QObject {
public:
    explicit TKeepInFront(QWidget *dialog);
    int Ticks() const { return ticks_; }

private:
    void tick();
    QPointer<QWidget> dialog_;
    QList<QPointer<QWidget>> before_;
    QTimer timer_;
    int ticks_ = 0;
};

} // namespace crashtrap
