#pragma once

// What the user sees when sending a report did not work: delivery's boxes ("Error." with what failed,
// and the sent/not-sent result when the options ask), and then the report offered as when the program
// has no place to send to: the detailed dialog with "Save to File..." and the copy box. On the GUI
// thread, modal.

#include "crashreport/dialogs/dialog_context.h"

#include <string>

namespace crashtrap {

// A box of delivery, on top of the progress dialog: critical when `error`, else information.
void ShowDeliveryBox(const std::string &text, const std::string &caption, bool error);

// Offers saving and copying the report after a failed send; a copy chosen goes to ctx.Clipboard.
void OfferReportAfterFailedSend(const TDialogContext &context);

} // namespace crashtrap
