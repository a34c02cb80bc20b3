#pragma once

// TDigitsPanel: a short value (a time, a clock) shown with digit images cut from a strip of 12
// equal cells: "0" to "9", cell 10 for "." and ":", cell 11 blank. Black in the strip is
// transparent. Sizes in pixels. Main thread only.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace ferlio {

enum class TBevelKind { bvNone, bvLowered, bvRaised };

class TDigitsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDigitsPanel(QWidget *parent = nullptr);

    const QImage &Digits() const { return digits_; }
    void SetDigits(const QImage &strip);
    QString Value() const { return value_; }
    // An equal value is ignored; otherwise the value is padded with blanks to Length and shown.
    void SetValue(const QString &value);
    int Length() const { return length_; }
    void SetLength(int cells);
    int Margin() const { return margin_; }
    void SetMargin(int pixels);
    QColor Color() const { return color_; }
    void SetColor(const QColor &color);
    void SetBevels(TBevelKind outer, TBevelKind inner, int width);
    // When transparent, the panel shows the part of the back bitmap under BackRect.
    void SetTransparent(bool transparent);
    void SetBackBitmap(const QImage &image, const QRect &rect);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // The cell of a character: its digit, 10 for '.' and ':', 11 for anything else.
    static int cellOf(QChar c);
    // The composed value, before it is placed on the panel.
    QImage composeValue() const;
    int paintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int borderWidth() const;
    QSize cellSize() const;
    void applyAutoSize();

    QImage digits_;
    QString value_;
    int length_ = 8;
    int margin_ = 2;
    QColor color_ = Qt::black;
    TBevelKind outer_ = TBevelKind::bvRaised;
    TBevelKind inner_ = TBevelKind::bvLowered;
    int bevelWidth_ = 2;
    bool transparent_ = false;
    QImage backBitmap_;
    QRect backRect_;
    bool autoSize_ = false;
    int paintCount_ = 0;
};

} // namespace ferlio
