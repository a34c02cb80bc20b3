#pragma once

// The reporter's own look of an exception dialog (dialog options bit 6): a caption the dialog paints
// itself in place of the window manager's, the reporter's grey background, and flat buttons. The
// system-style dialog always looks like the desktop's; the request dialog takes only the caption.

#include <QColor>
#include <cstdint>

class QDialog;
class QString;

namespace crashtrap {

enum class TDialogKind { SystemStyle, Detailed, Request };

struct TDialogLook {
    bool PaintedCaption = false;
    bool FlatButtons = false;
    QColor Background; // invalid: the style's
};

constexpr std::uint16_t kOwnLookOption = 0x40;

TDialogLook DialogLookOf(std::uint16_t dialogOptions, TDialogKind kind);

// Gives the dialog (its layout made) the look: frameless under a painted caption showing `caption`,
// which moves the window and has a close box; the background; flat push buttons.
void ApplyDialogLook(QDialog &dialog, const TDialogLook &look, const QString &caption);

} // namespace crashtrap
