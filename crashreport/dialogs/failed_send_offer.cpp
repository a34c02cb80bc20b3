#include "crashreport/dialogs/failed_send_offer.h"

#include "crashreport/dialogs/exception_dialogs.h"

#include <QMessageBox>

namespace crashtrap {

void ShowDeliveryBox(const std::string &text, const std::string &caption, bool error)
{
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setObjectName(error ? "deliveryError" : "deliveryResult");
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void OfferReportAfterFailedSend(const TDialogContext &context)
{
    TCrashOptionsRecord options = *context.Options;
    options.EmailSendMode = 0; // as without a place to send to: save and copy, no second send
    options.WebSendMode = 0;
    options.DialogOptions |= 0x04; // the copy box
    TDialogContext ctx = context;
    ctx.Options = &options;
    ctx.CustomMessage = ctx.Text(145) + "\n\n" + context.message();
    ctx.ProcessedCount = 0; // this dialog ends nothing: no terminate button
    TDialogState state;
    state.Type = 3;
    state.CopyChosen = true;
    ShowExceptionDialogs(state, ctx, false);
    if (state.CopyChosen && !state.Cancelled && !state.NotShown && ctx.Clipboard)
        ctx.Clipboard(ctx.ReportText);
}

} // namespace crashtrap
