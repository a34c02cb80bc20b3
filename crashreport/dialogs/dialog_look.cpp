#include "crashreport/dialogs/dialog_look.h"

#include "crashreport/dialogs/painted_caption.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>

namespace crashtrap {

TDialogLook DialogLookOf(std::uint16_t dialogOptions, TDialogKind kind)
{
    TDialogLook look;
    if (!(dialogOptions & kOwnLookOption) || kind == TDialogKind::SystemStyle)
        return look;
    look.PaintedCaption = true;
    if (kind == TDialogKind::Detailed) {
        look.FlatButtons = true;
        look.Background = QColor(212, 208, 200);
    }
    return look;
}

void ApplyDialogLook(QDialog &dialog, const TDialogLook &look, const QString &caption)
{
    if (look.Background.isValid()) {
        QPalette palette = dialog.palette();
        palette.setColor(QPalette::Window, look.Background);
        palette.setColor(QPalette::Button, look.Background);
        dialog.setPalette(palette);
        dialog.setAutoFillBackground(true);
    }
    if (look.FlatButtons)
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            button->setStyleSheet("QPushButton { border: 1px solid rgb(64, 64, 64); padding: 3px 8px;"
                                  " background: rgb(212, 208, 200); }"
                                  "QPushButton:default { border-width: 2px; }"
                                  "QPushButton:pressed { background: rgb(192, 188, 180); }");
    if (look.PaintedCaption && dialog.layout()) {
        dialog.setWindowFlag(Qt::FramelessWindowHint);
        dialog.layout()->setMenuBar(new TPaintedCaption(caption, &dialog));
    }
}

} // namespace crashtrap
