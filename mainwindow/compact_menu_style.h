#pragma once

// Rows of the main menu with less padding than the desktop style gives them, so its forty-odd rows
// stand in one column on a 1280x800 screen above a desktop panel.

#include <QProxyStyle>

namespace ferlio {

class CompactMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;
};

} // namespace ferlio
