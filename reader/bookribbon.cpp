/*
 * Paints the long ribbon of a marked spread and turns a left press and release inside the widget
 * into clicked(). A click leaves m_marked alone; only setMarked changes it, and with it the
 * tooltip and the painting.
 */
#include "reader/bookribbon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Qel3 {

BookRibbon::BookRibbon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imgBookmark"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("添加书签 (Ctrl+D)"));
}

void BookRibbon::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    setToolTip(marked ? QStringLiteral("取消书签 (Ctrl+D)") : QStringLiteral("添加书签 (Ctrl+D)"));
    update();
}

void BookRibbon::paintEvent(QPaintEvent *)
{
    // The book picture draws the short ribbon; a marked spread gets it long and bright.
    if (!m_marked)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 16 by 96 pixels w is 15 and h is 95, so the outline stays inside the widget and the
    // notch's tip lands at (7.75, 86.75).
    const qreal w = width() - 1;
    const qreal h = height() - 1;
    QPainterPath ribbon;
    ribbon.moveTo(0.5, 0.5);
    ribbon.lineTo(w, 0.5);
    ribbon.lineTo(w, h);
    ribbon.lineTo(w / 2 + 0.25, h - w * 0.55);
    ribbon.lineTo(0.5, h);
    ribbon.closeSubpath();
    painter.setPen(QPen(QColor(0x7c, 0x1d, 0x17), 0.8));
    painter.setBrush(QColor(0xd0, 0x2f, 0x25));
    painter.drawPath(ribbon);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff, 70), 1));
    painter.drawLine(QPointF(w * 0.3, 2), QPointF(w * 0.3, h - w * 0.7));
}

void BookRibbon::mousePressEvent(QMouseEvent *event)
{
    // Accepted for every button, or the press would go on to the book picture, which drags the
    // window or opens the menu.
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
}

void BookRibbon::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The release arrives here even when the pointer has left the ribbon, so dragging off cancels
    // the click.
    if (m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint()))
        emit clicked();
    m_pressed = false;
}

} // namespace Qel3
