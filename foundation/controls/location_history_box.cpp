#include "foundation/controls/location_history_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace ferlio {

LocationHistoryBox::LocationHistoryBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(420);
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
}

void LocationHistoryBox::setHistory(const QStringList &entries)
{
    const QString typed = currentText();
    clear();
    for (const QString &line : entries) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty())
            addItem(entry);
    }
    // Qt selects the first item put into an empty list; loading must leave the text alone.
    setEditText(typed);
}

QStringList LocationHistoryBox::history() const
{
    QStringList entries;
    for (int i = 0; i < std::min(count(), kMaxHistory); ++i)
        entries << itemText(i);
    return entries;
}

bool LocationHistoryBox::putOnTop(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A history may list a location more than once; it is listed once, on top.
    for (int index; (index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive)) >= 0;)
        removeItem(index);
    insertItem(0, text);
    setCurrentIndex(0);
    return true;
}

bool LocationHistoryBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == this || watched == lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit entered();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace ferlio
