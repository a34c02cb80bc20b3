/*
 * Paints a one-line or wrapped text over a colour or picture and moves it along when scrolling
 * applies. The timer calls scrollTick, which advances offset_ through NextScrollOffset and asks
 * for a repaint; paintEvent then places the text with textRect. Most setters just store a value
 * and request an update. The measured text size is cached in textSize_ and must be reset whenever
 * the caption, the font or the handling of '&' changes.
 */
#include "foundation/controls/scroll_label.h"

#include <QEvent>
#include <QPainter>

namespace ferlio {

// In the left-to-right and top-to-bottom modes the offset is the text's leading coordinate, so it
// restarts at minus the text size, just outside the control. In the other two it is the distance
// travelled from the far edge and restarts at 0. With a control 100 wide, text 50, delay 10 and
// step 3, right-to-left goes from 159 to 0, since 162 exceeds 160.
int NextScrollOffset(TScrollMode mode, int offset, int step, QSize control, QSize text, int repeatDelay)
{
    offset += step;
    switch (mode) {
    case TScrollMode::smLeftToRight:
        return offset > control.width() + repeatDelay ? -text.width() : offset;
    case TScrollMode::smRightToLeft:
        return offset > text.width() + control.width() + repeatDelay ? 0 : offset;
    case TScrollMode::smTopToBottom:
        return offset > control.height() + repeatDelay ? -text.height() : offset;
    case TScrollMode::smBottomToTop:
        return offset > text.height() + control.height() + repeatDelay ? 0 : offset;
    }
    return offset;
}

TScrollLabel::TScrollLabel(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background first, so paintEvent has to begin with the fill or the
    // picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    color_ = palette().color(QPalette::Window);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TScrollLabel::scrollTick);
}

void TScrollLabel::SetCaption(const QString &caption)
{
    caption_ = caption;
    textSize_ = QSize();
    offset_ = 0;
    update();
}

void TScrollLabel::SetActive(bool active)
{
    if (active)
        timer_.start();
    else
        timer_.stop();
}

void TScrollLabel::SetScroll(bool scroll)
{
    scroll_ = scroll;
    update();
}

void TScrollLabel::SetScrollAuto(bool scrollAuto)
{
    scrollAuto_ = scrollAuto;
    update();
}

void TScrollLabel::SetScrollDelay(int ms)
{
    // An interval of 0 would make the timer fire on every pass of the event loop.
    timer_.setInterval(std::max(1, ms));
}
void TScrollLabel::SetScrollStep(int pixels)
{
    scrollStep_ = pixels;
}

void TScrollLabel::SetScrollMode(TScrollMode mode)
{
    scrollMode_ = mode;
    // An offset means a different position in each mode, so the old one cannot be carried over.
    offset_ = 0;
    update();
}

void TScrollLabel::SetRepeatDelay(int pixels)
{
    repeatDelay_ = pixels;
}

void TScrollLabel::SetEllipses(bool ellipses)
{
    ellipses_ = ellipses;
    update();
}

void TScrollLabel::SetDrawType(TDrawType type)
{
    drawType_ = type;
    update();
}

void TScrollLabel::SetShadowOffset(int pixels)
{
    shadowOffset_ = pixels;
    update();
}

void TScrollLabel::SetShadowColor(const QColor &color)
{
    shadowColor_ = color;
    update();
}

void TScrollLabel::SetColor(const QColor &color)
{
    color_ = color;
    update();
}

void TScrollLabel::SetFontColor(const QColor &color)
{
    fontColor_ = color;
    update();
}

void TScrollLabel::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void TScrollLabel::SetWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    update();
}

void TScrollLabel::SetShowAccelChar(bool show)
{
    showAccelChar_ = show;
    textSize_ = QSize();
    update();
}

void TScrollLabel::SetBackBmp(const QImage &image)
{
    backBmp_ = image;
    update();
}

void TScrollLabel::SetBackJpg(const QImage &image)
{
    backJpg_ = image;
    update();
}

void TScrollLabel::SetBackRect(const QRect &rect)
{
    backRect_ = rect;
    update();
}

QSize TScrollLabel::textSize() const
{
    // A default QSize is invalid, which marks the size as not yet measured.
    if (!textSize_.isValid()) {
        const int flags = showAccelChar_ ? Qt::TextShowMnemonic : 0;
        textSize_ = fontMetrics().size(Qt::TextSingleLine | flags, caption_);
    }
    return textSize_;
}

bool TScrollLabel::scrolling() const
{
    // ScrollAuto overrides Scroll, and it compares widths even in the vertical modes.
    return scrollAuto_ ? textSize().width() > width() : scroll_;
}

void TScrollLabel::scrollTick()
{
    if (!scrolling())
        return;
    offset_ = NextScrollOffset(scrollMode_, offset_, scrollStep_, size(), textSize(), repeatDelay_);
    update();
}

QRect TScrollLabel::textRect() const
{
    // Offset 0 in the right-to-left mode puts the left edge at width(), so the text enters from
    // just outside the control.
    const QSize text = textSize();
    switch (scrollMode_) {
    case TScrollMode::smLeftToRight:
        return QRect(offset_, 0, text.width(), height());
    case TScrollMode::smRightToLeft:
        return QRect(width() - offset_, 0, text.width(), height());
    case TScrollMode::smTopToBottom:
        return QRect(0, offset_, width(), text.height());
    case TScrollMode::smBottomToTop:
        return QRect(0, height() - offset_, width(), text.height());
    }
    return rect();
}

void TScrollLabel::drawText(QPainter &painter, const QRect &rect, const QString &text, int flags)
{
    const auto shifted = [&](int d) { return rect.translated(d, d); };
    // A disabled label ignores the draw type and the font colour, using palette colours with a
    // highlight copy one pixel down and right.
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawText(shifted(1), flags, text);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect, flags, text);
        return;
    }
    if (drawType_ != TDrawType::dtNone) {
        // Raised puts the shadow up and left; lowered and plain shadow both put it down and right.
        // It is drawn first so that the text covers it.
        const int d = drawType_ == TDrawType::dtRaised ? -shadowOffset_ : shadowOffset_;
        painter.setPen(shadowColor_);
        painter.drawText(shifted(d), flags, text);
    }
    painter.setPen(fontColor_);
    painter.drawText(rect, flags, text);
}

void TScrollLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage &back = !backBmp_.isNull() ? backBmp_ : backJpg_;
    // The source rectangle has the control's own size, so the picture is not scaled, and just the
    // top-left corner of BackRect matters.
    if (back.isNull())
        painter.fillRect(rect(), color_);
    else
        painter.drawImage(rect(), back, QRect(backRect_.topLeft(), size()));
    if (caption_.isEmpty())
        return;
    painter.setFont(font());
    int flags = showAccelChar_ ? Qt::TextShowMnemonic : 0;
    if (scrolling()) {
        const bool sideways =
            scrollMode_ == TScrollMode::smLeftToRight || scrollMode_ == TScrollMode::smRightToLeft;
        flags |= Qt::TextSingleLine | (sideways ? Qt::AlignVCenter : Qt::AlignHCenter);
        drawText(painter, textRect(), caption_, flags);
        return;
    }
    QString text = caption_;
    if (ellipses_ && !wordWrap_ && textSize().width() > width()) {
        // Single '&' marks are removed before shortening, while "&&" is parked as a control
        // character and put back. "&Save && exit" becomes "Save && exit", so a shortened text
        // shows no underlined letter.
        if (showAccelChar_)
            text = QString(text).replace("&&", QChar(0x1)).remove('&').replace(QChar(0x1), "&&");
        text = fontMetrics().elidedText(text, Qt::ElideRight, width());
    }
    flags |= int(alignment_) | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    drawText(painter, rect(), text, flags);
}

void TScrollLabel::changeEvent(QEvent *event)
{
    // The cached size was measured with the old font.
    if (event->type() == QEvent::FontChange)
        textSize_ = QSize();
    QWidget::changeEvent(event);
}

void TScrollLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

} // namespace ferlio
