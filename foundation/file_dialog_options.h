#pragma once

// The title and filter of an open or save dialog that a window keeps as a named child, so that
// language files can translate them before the dialog is shown. The filter is held as the
// language files write it: "Text Files (*.txt)|*.txt|All Files|*.*". Main thread only.

#include <QObject>
#include <QString>

namespace ferlio {

class FileDialogOptions : public QObject {
    Q_OBJECT
public:
    FileDialogOptions(const QString &name, QObject *owner) : QObject(owner) { setObjectName(name); }

    QString title;
    QString filter;

    // The filter in QFileDialog's form: "Text Files (*.txt);;All Files (*.*)".
    QString qtFilter() const;
};

// Converts "name|patterns|name|patterns" (patterns joined by ';') to QFileDialog's form. A name that
// already shows its patterns in brackets is kept as it is.
QString QtFileFilter(const QString &windowsFilter);

} // namespace ferlio
