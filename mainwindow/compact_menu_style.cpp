#include "mainwindow/compact_menu_style.h"

#include <QStyleOptionMenuItem>

#include <algorithm>

namespace ferlio {

namespace {

// Two pixels above and below the text.
constexpr int kRowPadding = 4;

} // namespace

QSize CompactMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                         const QSize &contentsSize, const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator &&
        item->icon.isNull())
        size.setHeight(std::min(size.height(), item->fontMetrics.height() + kRowPadding));
    return size;
}

} // namespace ferlio
