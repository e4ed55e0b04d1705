/*
 * Paints the toolbar's buttons by hand and turns mouse events into clicks or text selection. A
 * picture button renders an SVG, greyed when disabled; the wide button gives its base no SVG and
 * draws its own face, but shares the base's click handling. A click is a left press followed by a
 * left release inside the widget, with a flag carried between the two events. The text box carries
 * a flag too, from the focus event through the press to the release, because QLineEdit's own mouse
 * handling would drop the selection.
 */
#include "browser/window/toolbarimage.h"

#include "resources/resources.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace Qel3 {

// The renderer is a child of the widget and is deleted with it. An empty resource name leaves it
// null, and the base paintEvent() then draws nothing.
ToolbarImage::ToolbarImage(const QString &svgResource, QWidget *parent)
    : QWidget(parent)
    , m_renderer(svgResource.isEmpty() ? nullptr : new QSvgRenderer(svgResource, this))
{
    setCursor(handCursor());
    // Makes Qt repaint the widget when the pointer enters or leaves, which the hot colours of
    // OpenPageImage depend on.
    setAttribute(Qt::WA_Hover);
}

void ToolbarImage::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_renderer)
        return;
    if (isEnabled()) {
        m_renderer->render(&painter, QRectF(rect()));
        return;
    }
    // Out of use: grey and faint, whatever its colours (the red of 停止 included).
    const qreal scale = devicePixelRatioF();
    // The image is made in device pixels: at a scale of 1.5 a widget of 24 by 24 gets 36 by 36.
    // With the ratio set below, painting on it still uses the widget's coordinates.
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the loop below works on the pixels directly.
        QPainter onImage(&image);
        onImage.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&onImage, QRectF(rect()));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            // In a premultiplied format no colour part may exceed the alpha. The grey is a
            // weighted mean of the three parts, so it stays within that limit; opaque pure red
            // (255, 0, 0) becomes 87 with alpha 255.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    painter.setOpacity(0.4);
    painter.drawImage(QPointF(0, 0), image);
}

void ToolbarImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    // Taking the press keeps it from the parent, and Qt then sends the release here even when the
    // pointer has left the widget.
    event->accept();
}

void ToolbarImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    // The release of any button clears the flag: left down, right down, right up, left up gives no
    // click.
    m_pressed = false;
    event->accept();
    if (click && isEnabled())
        emit clicked();
}

OpenPageImage::OpenPageImage(QWidget *parent) : ToolbarImage(QString(), parent) {}

void OpenPageImage::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image is taller than the strip that holds it: draw the button in the part
    // that shows.
    int visibleHeight = height();
    // A widget 40 high at y 4 in a strip 30 high shows only min(40, 30 - 4) = 26 of its height.
    if (parentWidget())
        visibleHeight = qMin(visibleHeight, parentWidget()->height() - y());
    // The inset of one keeps the outline inside the widget. A visible height of 26 gives a face 24
    // high.
    const QRectF face = QRectF(0, 0, width(), qMax(visibleHeight, 8)).adjusted(1, 1, -1, -1);

    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    if (isEnabled()) {
        const bool hot = underMouse();
        fill.setColorAt(0, hot ? QColor(255, 250, 235) : QColor(255, 244, 222));
        fill.setColorAt(1, hot ? QColor(246, 196, 130) : QColor(236, 180, 118));
    } else {
        fill.setColorAt(0, QColor(236, 236, 236));
        fill.setColorAt(1, QColor(206, 206, 206));
    }
    QPainterPath path;
    path.addRoundedRect(face, 4, 4);
    painter.fillPath(path, fill);
    painter.setPen(QPen(isEnabled() ? QColor(170, 100, 40) : QColor(150, 150, 150), 1));
    painter.drawPath(path);

    // A small open book at the left.
    const qreal s = face.height() - 8;
    // With a face 24 high, s is 16 and the book is 22.4 by 16; the caption's font below is 14
    // pixels.
    const QRectF book(face.left() + 6, face.top() + 4, s * 1.4, s);
    painter.setPen(QPen(isEnabled() ? QColor(120, 60, 20) : QColor(140, 140, 140), 1.2));
    painter.setBrush(Qt::white);
    // The outline runs from the top of the spine round the left page to the spine's foot, then
    // back up round the right page. The spine itself is drawn as a separate line.
    QPainterPath pages;
    pages.moveTo(book.center().x(), book.top() + 2);
    pages.quadTo(book.left() + book.width() * 0.25, book.top() - 1, book.left(), book.top() + 2);
    pages.lineTo(book.left(), book.bottom());
    pages.quadTo(book.left() + book.width() * 0.25, book.bottom() - 3, book.center().x(),
                 book.bottom());
    pages.quadTo(book.right() - book.width() * 0.25, book.bottom() - 3, book.right(),
                 book.bottom());
    pages.lineTo(book.right(), book.top() + 2);
    pages.quadTo(book.right() - book.width() * 0.25, book.top() - 1, book.center().x(),
                 book.top() + 2);
    pages.closeSubpath();
    painter.drawPath(pages);
    painter.drawLine(QPointF(book.center().x(), book.top() + 2),
                     QPointF(book.center().x(), book.bottom()));

    QFont font = painter.font();
    font.setPixelSize(qMax(9, int(face.height() * 0.6)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(isEnabled() ? QColor(110, 45, 0) : QColor(130, 130, 130));
    // The book starts 6 from the face's edge, so adding 10 to its width leaves a gap of 4 before
    // the text.
    const QRectF textRect = face.adjusted(book.width() + 10, 0, -4, 0);
    painter.drawText(textRect, Qt::AlignCenter, QStringLiteral("使用阅读器阅读本页"));
}

void SelectAllLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // The focus coming back from the list of completions (closed when the typed text
    // stops matching) or from another window finds the user typing: nothing is selected,
    // or the next key would replace what was typed.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    selectAll();
    // A click that brings the focus would put the cursor where it landed; select again
    // once that click is done.
    m_selectOnMouse = event->reason() == Qt::MouseFocusReason;
}

void SelectAllLineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // The base class has just placed the cursor and dropped the selection. The flag stays set, as
    // the release has to select once more.
    if (m_selectOnMouse)
        selectAll();
}

void SelectAllLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectOnMouse) {
        // Used up by the first click, so later clicks in the focused box place the cursor as
        // usual.
        m_selectOnMouse = false;
        selectAll();
    }
}

} // namespace Qel3
