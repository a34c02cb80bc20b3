#include "foundation/shared_routines.h"

#include <QFileDialog>

namespace ferlio {

bool BrowseForFolder(const std::string &title, QWidget *owner, std::string &folder)
{
    QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(title), QString::fromStdString(folder), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

} // namespace ferlio
