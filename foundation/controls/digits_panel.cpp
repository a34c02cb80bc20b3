#include "foundation/controls/digits_panel.h"

#include <QPainter>

namespace ferlio {

namespace {

constexpr int kCells = 12;

void drawBevel(QPainter &painter, QRect &rect, TBevelKind kind, int width, const QPalette &palette)
{
    if (kind == TBevelKind::bvNone)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = kind == TBevelKind::bvRaised ? light : dark;
    const QColor bottomRight = kind == TBevelKind::bvRaised ? dark : light;
    for (int i = 0; i < width && rect.width() > 1 && rect.height() > 1; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
}

} // namespace

TDigitsPanel::TDigitsPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 20);
    value_ = QString(length_, ' ');
}

void TDigitsPanel::SetDigits(const QImage &strip)
{
    digits_ = strip.convertToFormat(QImage::Format_RGB32);
    applyAutoSize();
    update();
}

void TDigitsPanel::SetValue(const QString &value)
{
    const QString padded = value.leftJustified(length_, ' ');
    if (padded == value_)
        return;
    value_ = padded;
    update();
}

void TDigitsPanel::SetLength(int cells)
{
    length_ = std::clamp(cells, 0, 64);
    value_ = value_.trimmed().leftJustified(length_, ' ');
    applyAutoSize();
    update();
}

void TDigitsPanel::SetMargin(int pixels)
{
    margin_ = std::clamp(pixels, 0, 100);
    applyAutoSize();
    update();
}

void TDigitsPanel::SetColor(const QColor &color)
{
    color_ = color;
    update();
}

void TDigitsPanel::SetBevels(TBevelKind outer, TBevelKind inner, int width)
{
    outer_ = outer;
    inner_ = inner;
    bevelWidth_ = std::clamp(width, 0, 20);
    applyAutoSize();
    update();
}

void TDigitsPanel::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    update();
}

void TDigitsPanel::SetBackBitmap(const QImage &image, const QRect &rect)
{
    backBitmap_ = image;
    backRect_ = rect;
    update();
}

void TDigitsPanel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    applyAutoSize();
}

int TDigitsPanel::cellOf(QChar c)
{
    if (c >= '0' && c <= '9')
        return c.unicode() - '0';
    return c == '.' || c == ':' ? 10 : 11;
}

QSize TDigitsPanel::cellSize() const
{
    return digits_.isNull() ? QSize() : QSize(digits_.width() / kCells, digits_.height());
}

int TDigitsPanel::borderWidth() const
{
    return (outer_ != TBevelKind::bvNone ? bevelWidth_ : 0) +
           (inner_ != TBevelKind::bvNone ? bevelWidth_ : 0);
}

QImage TDigitsPanel::composeValue() const
{
    const QSize cell = cellSize();
    if (cell.isEmpty())
        return QImage();
    QImage work(margin_ + (cell.width() + margin_) * length_, cell.height() + 2 * margin_,
                QImage::Format_RGB32);
    work.fill(color_);
    QPainter painter(&work);
    for (int i = 0; i < std::min<int>(length_, int(value_.size())); ++i) {
        const QRect source(cellOf(value_[i]) * cell.width(), 0, cell.width(), cell.height());
        painter.drawImage(QPoint(margin_ + i * (cell.width() + margin_), margin_), digits_, source);
    }
    return work;
}

void TDigitsPanel::applyAutoSize()
{
    const QSize cell = cellSize();
    if (!autoSize_ || cell.isEmpty())
        return;
    const int border = 2 * borderWidth();
    resize(margin_ + (cell.width() + margin_) * length_ + border, cell.height() + 2 * margin_ + border);
}

void TDigitsPanel::paintEvent(QPaintEvent *)
{
    ++paintCount_;
    QPainter painter(this);
    if (transparent_ && !backBitmap_.isNull())
        painter.drawImage(rect(), backBitmap_, QRect(backRect_.topLeft(), size()));
    else
        painter.fillRect(rect(), color_);
    QRect inside = rect();
    drawBevel(painter, inside, outer_, bevelWidth_, palette());
    drawBevel(painter, inside, inner_, bevelWidth_, palette());
    QImage work = composeValue();
    if (work.isNull())
        return;
    // Black is the transparent colour of the digit strip.
    work = work.convertToFormat(QImage::Format_ARGB32);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < work.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(work.scanLine(y));
        for (int x = 0; x < work.width(); ++x) {
            if (line[x] == black)
                line[x] = 0;
        }
    }
    painter.setClipRect(inside);
    painter.drawImage(inside.topLeft(), work);
}

} // namespace ferlio
