#pragma once

// TScrollLabel: a label of the skinned main window whose text can run like a marquee in four
// directions, drawn over a piece of a background picture, with a shadow or a 3-D effect. Sizes in
// pixels, delays in milliseconds. The scroll timer runs only while Active. Main thread only.

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace ferlio {

enum class TScrollMode { smLeftToRight, smRightToLeft, smTopToBottom, smBottomToTop };
enum class TDrawType { dtNone, dtLowered, dtRaised, dtShadow };

// The offset after one scroll tick: the offset grows by step and starts over once the text has
// run out of the control and repeatDelay pixels more.
int NextScrollOffset(TScrollMode mode, int offset, int step, QSize control, QSize text, int repeatDelay);

class TScrollLabel : public QWidget {
    Q_OBJECT
public:
    explicit TScrollLabel(QWidget *parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    bool Active() const { return timer_.isActive(); }
    void SetActive(bool active);
    bool Scroll() const { return scroll_; }
    void SetScroll(bool scroll);
    bool ScrollAuto() const { return scrollAuto_; }
    void SetScrollAuto(bool scrollAuto);
    int ScrollDelay() const { return timer_.interval(); }
    void SetScrollDelay(int ms);
    int ScrollStep() const { return scrollStep_; }
    void SetScrollStep(int pixels);
    TScrollMode ScrollMode() const { return scrollMode_; }
    void SetScrollMode(TScrollMode mode);
    int RepeatDelay() const { return repeatDelay_; }
    void SetRepeatDelay(int pixels);
    bool Ellipses() const { return ellipses_; }
    void SetEllipses(bool ellipses);
    TDrawType DrawType() const { return drawType_; }
    void SetDrawType(TDrawType type);
    int ShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(int pixels);
    QColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(const QColor &color);
    QColor Color() const { return color_; }
    void SetColor(const QColor &color);
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor &color);
    // Horizontal and vertical placement of a text that does not scroll.
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool show);
    // The label shows the part of the picture under BackRect (BackBmp wins over BackJpg).
    void SetBackBmp(const QImage &image);
    void SetBackJpg(const QImage &image);
    QRect BackRect() const { return backRect_; }
    void SetBackRect(const QRect &rect);

    int offset() const { return offset_; }
    // True when the text moves on the next tick (Scroll, or ScrollAuto with a text too wide).
    bool scrolling() const;
    // One timer tick; public so that the scroll can be stepped without waiting.
    void scrollTick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize textSize() const;
    QRect textRect() const;
    void drawText(QPainter &painter, const QRect &rect, const QString &text, int flags);

    QString caption_;
    QTimer timer_;
    bool scroll_ = false;
    bool scrollAuto_ = false;
    int scrollStep_ = 3;
    TScrollMode scrollMode_ = TScrollMode::smRightToLeft;
    int repeatDelay_ = 0;
    bool ellipses_ = true;
    TDrawType drawType_ = TDrawType::dtLowered;
    int shadowOffset_ = 1;
    QColor shadowColor_ = Qt::white;
    QColor color_;
    QColor fontColor_ = Qt::black;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    QImage backBmp_;
    QImage backJpg_;
    QRect backRect_;
    int offset_ = 0;
    mutable QSize textSize_;
};

} // namespace ferlio
