#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QSvgRenderer;
QT_END_NAMESPACE

// The small widgets the reader window is made of: the page labels, the book picture
// and the toolbar images.

namespace Qel3 {

// A transparent label that paints its text in fixed rows: the label's height is split
// into rowCount rows of equal pitch, one text row each. CR LF, a lone CR or a lone LF
// ends a row. Nothing wraps; what does not fit is clipped at the label's edge.
class PageLabel : public QWidget
{
    Q_OBJECT

public:
    explicit PageLabel(int rowCount, Qt::Alignment alignment, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // A new text takes the highlight away.
    void setText(const QString &text);

    // Marks characters start to end - 1 of the text with a highlight behind them (a found
    // word); start -1 for none.
    void setHighlight(qsizetype start, qsizetype end);
    qsizetype highlightStart() const { return m_highlightStart; }
    // What the highlight is painted with (amber by day).
    void setHighlightColour(const QColor &colour);
    QColor highlightColour() const { return m_highlightColour; }
    qsizetype highlightEnd() const { return m_highlightEnd; }
    // Marks characters start to end - 1 as the sentence being spoken (listening), a soft
    // background of its own beneath the found word's; start -1 for none. Another text
    // takes it away.
    void setSpokenMark(qsizetype start, qsizetype end);
    qsizetype spokenStart() const { return m_spokenStart; }
    qsizetype spokenEnd() const { return m_spokenEnd; }
    // The colours of the two marks.
    static QColor highlightColor();
    static QColor spokenColor();

    int rowCount() const { return m_rowCount; }
    qreal rowPitch() const;

    // The rows the text breaks into.
    static QStringList rowsOf(const QString &text);

signals:
    // Any mouse button pressed on the label; globalPos is the pointer on the screen.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_text;
    QStringList m_rows;
    QList<qsizetype> m_rowStarts; // where each row begins in the text
    qsizetype m_highlightStart = -1;
    qsizetype m_highlightEnd = -1;
    qsizetype m_spokenStart = -1;
    qsizetype m_spokenEnd = -1;
    QColor m_highlightColour{0xf2, 0xc9, 0x4c, 200};
    int m_rowCount;
    Qt::Alignment m_alignment;
};

// A widget that paints one SVG picture over its whole area, sharp at any scale. The
// picture is drawn once per size and screen scale and kept, so repainting the pages on
// top of it only copies pixels.
class SvgPicture : public QWidget
{
    Q_OBJECT

public:
    explicit SvgPicture(const QString &resource, QWidget *parent = nullptr);

    // Another picture in its place (the night book).
    void setResource(const QString &resource);
    QString resource() const { return m_resource; }
    // Drawn darker, from the same SVG (the toolbar images at night).
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The picture rendered at its present size for a device pixel ratio; rendered once
    // and kept until the size or the ratio changes (at ratio 1, the build's rendering
    // where there is one).
    const QImage &rendered(qreal ratio) const;

private:
    QString m_resource;
    mutable QSvgRenderer *m_renderer = nullptr;
    mutable QImage m_cache;
    bool m_dimmed = false;
};

// The picture of the open book. Presses that no child takes arrive here.
class BookPicture : public SvgPicture
{
    Q_OBJECT

public:
    explicit BookPicture(QWidget *parent = nullptr);

    // Where the picture at its present size is opaque (its alpha at least one half), in
    // its own coordinates: the book without its soft shadow and rounded-off corners.
    QRegion opaqueRegion() const;

    // Called on a left press: once the pointer has moved a few pixels (the desktop's drag
    // distance) with the button down, the window follows the mouse until the button is
    // released, through the window manager where there is one, by hand otherwise. A
    // release before that was a click, and nothing moves.
    void moveWindowWithMouse(QPoint globalPos);

signals:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startMove(QPoint globalPos);

    bool m_moveArmed = false; // pressed: a move starts once the pointer has gone a little
    QPoint m_pressAt;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// A small clickable toolbar image with the hand pointer.
class ToolImage : public SvgPicture
{
    Q_OBJECT

public:
    ToolImage(const QString &resource, const QString &toolTip, QWidget *parent = nullptr);

signals:
    void clicked();
    // The pointer came onto the image: a click may follow.
    void pointerEntered();

protected:
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace Qel3
