/*
 * Rebuilds a Windows dialog filter for Qt by splitting it at '|' and joining each name with its
 * patterns.
 */
#include "foundation/file_dialog_options.h"

#include <QStringList>

namespace ferlio {

QString FileDialogOptions::qtFilter() const
{
    return QtFileFilter(filter);
}

QString QtFileFilter(const QString &windowsFilter)
{
    const QStringList parts = windowsFilter.split('|');
    QStringList entries;
    // A last part without a partner is dropped, so an empty filter gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        // "Lists|*.m3u;*.pls" becomes "Lists (*.m3u *.pls)".
        entries << (name.contains('(') ? name : name + " (" + patterns + ")");
    }
    return entries.join(";;");
}

} // namespace ferlio
