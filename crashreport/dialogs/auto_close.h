#pragma once

// The auto-close timer of an exception dialog: counts seconds while nobody touches the dialog (any key
// or mouse message resets it) and closes the dialog when the count reaches the options' seconds.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace crashtrap {

class TAutoClose : public QObject {
public:
    TAutoClose(QWidget *dialog, int seconds);
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> dialog_;
    QTimer timer_;
    int seconds_;
    int count_ = 0;
};

} // namespace crashtrap
