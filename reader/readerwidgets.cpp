#include "reader/readerwidgets.h"

#include "resources/resources.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>

#include <utility>
#include <vector>

namespace Qel3 {

// ---- PageLabel ----------------------------------------------------------------------

PageLabel::PageLabel(int rowCount, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_rowCount(qMax(1, rowCount))
    , m_alignment(alignment)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void PageLabel::setText(const QString &text)
{
    if (m_highlightStart >= 0) {
        m_highlightStart = m_highlightEnd = -1;
        update();
    }
    if (text == m_text)
        return; // the sentence being spoken stays marked on the same text
    m_spokenStart = m_spokenEnd = -1;
    m_text = text;
    m_rows = rowsOf(text);
    m_rowStarts.clear();
    qsizetype start = 0;
    for (const QString &row : std::as_const(m_rows)) {
        m_rowStarts.append(start);
        start += row.size();
        // The row's end: CR LF, CR or LF.
        if (start < text.size())
            start += text.at(start) == QLatin1Char('\r') && start + 1 < text.size()
                             && text.at(start + 1) == QLatin1Char('\n')
                         ? 2
                         : 1;
    }
    update();
}

void PageLabel::setHighlight(qsizetype start, qsizetype end)
{
    m_highlightStart = start >= 0 && end > start ? start : -1;
    m_highlightEnd = m_highlightStart >= 0 ? end : -1;
    update();
}

void PageLabel::setSpokenMark(qsizetype start, qsizetype end)
{
    const qsizetype from = start >= 0 && end > start ? start : -1;
    const qsizetype to = from >= 0 ? end : -1;
    if (from == m_spokenStart && to == m_spokenEnd)
        return;
    m_spokenStart = from;
    m_spokenEnd = to;
    update();
}

QColor PageLabel::highlightColor()
{
    return QColor(0xf2, 0xc9, 0x4c, 200);
}

QColor PageLabel::spokenColor()
{
    // A soft blue-green, apart from the found word's yellow.
    return QColor(0x8f, 0xd3, 0xc8, 150);
}

void PageLabel::setHighlightColour(const QColor &colour)
{
    m_highlightColour = colour;
    if (m_highlightStart >= 0)
        update();
}

qreal PageLabel::rowPitch() const
{
    return qreal(height()) / m_rowCount;
}

QStringList PageLabel::rowsOf(const QString &text)
{
    QStringList rows;
    if (text.isEmpty())
        return rows;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        rows.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    rows.append(text.mid(start));
    return rows;
}

void PageLabel::paintEvent(QPaintEvent *)
{
    if (m_rows.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const qreal pitch = rowPitch();
    const qreal em = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
    // Centre the ink of an ideograph (about 0.88 em above the baseline, 0.12 em below)
    // in its row.
    const qreal baselineInRow = pitch / 2 + em * 0.38;
    const int rows = qMin<int>(m_rows.size(), m_rowCount + 1);
    for (int i = 0; i < rows; ++i) {
        const QString &row = m_rows.at(i);
        if (row.isEmpty())
            continue;
        qreal x = 0;
        if (m_alignment & Qt::AlignRight)
            x = width() - metrics.horizontalAdvance(row);
        else if (m_alignment & Qt::AlignHCenter)
            x = (width() - metrics.horizontalAdvance(row)) / 2;
        const auto mark = [&](qsizetype start, qsizetype end, const QColor &colour) {
            if (start < 0)
                return;
            const qsizetype from = qMax(start - m_rowStarts.at(i), qsizetype(0));
            const qsizetype to = qMin(end - m_rowStarts.at(i), row.size());
            if (from < to) {
                const qreal left = x + metrics.horizontalAdvance(row.left(from));
                const qreal right = x + metrics.horizontalAdvance(row.left(to));
                const qreal top = i * pitch + baselineInRow - em * 0.98;
                painter.fillRect(QRectF(left, top, right - left, em * 1.22), colour);
            }
        };
        mark(m_spokenStart, m_spokenEnd, spokenColor());
        mark(m_highlightStart, m_highlightEnd, m_highlightColour);
        painter.drawText(QPointF(x, i * pitch + baselineInRow), row);
    }
}

void PageLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mousePressed(event->button(), event->modifiers(), event->globalPosition().toPoint());
}

// ---- SvgPicture ---------------------------------------------------------------------

SvgPicture::SvgPicture(const QString &resource, QWidget *parent)
    : QWidget(parent)
    , m_resource(resource)
{
    setFocusPolicy(Qt::NoFocus);
}

void SvgPicture::setResource(const QString &resource)
{
    if (resource == m_resource)
        return;
    m_resource = resource;
    delete m_renderer;
    m_renderer = nullptr;
    m_cache = QImage();
    update();
}

void SvgPicture::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    m_cache = QImage();
    update();
}

const QImage &SvgPicture::rendered(qreal ratio) const
{
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_cache.size() != pixels || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        // At scale 1 the build's rendering, when it made one at this size.
        m_cache = qFuzzyCompare(ratio, 1.0) && !m_dimmed ? prerenderedSvg(m_resource, pixels)
                                                         : QImage();
        if (!m_cache.isNull())
            return m_cache;
        // The SVG is read the first time it is drawn.
        if (!m_renderer)
            m_renderer = new QSvgRenderer(m_resource, const_cast<SvgPicture *>(this));
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.fill(Qt::transparent);
        QPainter cachePainter(&m_cache);
        cachePainter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&cachePainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (m_dimmed) {
            // Darker where the picture is drawn, its shape and shading kept.
            cachePainter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            cachePainter.fillRect(QRect(QPoint(0, 0), pixels), QColor(0x12, 0x10, 0x0e, 140));
        }
        cachePainter.end();
        m_cache.setDevicePixelRatio(ratio);
    }
    return m_cache;
}

void SvgPicture::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    const QImage &picture = rendered(ratio);
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(QRectF(dirty), picture,
                      QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
}

// ---- BookPicture --------------------------------------------------------------------

BookPicture::BookPicture(QWidget *parent) : SvgPicture(QStringLiteral(":/qel3/book.svg"), parent)
{
    setToolTip(QStringLiteral("右击鼠标打开主菜单"));
}

namespace {

// The pixels of at least one half alpha, as bands of rectangles: rows with the same runs
// make one band. The same region as Qt's alpha mask of the image turned into a bitmap and
// that into a region (Qt::ThresholdAlphaDither), in a quarter of the time.
QRegion opaqueRegionOf(const QImage &picture)
{
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
                                 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band; // [left, right) runs of the band being built
    std::vector<std::pair<int, int>> row;
    int bandTop = 0;
    const int width = image.width();
    for (int y = 0; y <= image.height(); ++y) {
        row.clear();
        if (y < image.height()) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < width;) {
                while (x < width && qAlpha(line[x]) < 128)
                    ++x;
                const int left = x;
                while (x < width && qAlpha(line[x]) >= 128)
                    ++x;
                if (x > left)
                    row.emplace_back(left, x);
            }
        }
        if (y > 0 && row == band)
            continue;
        for (const auto &[left, right] : band)
            rects.emplace_back(QPoint(left, bandTop), QPoint(right - 1, y - 1));
        band.swap(row);
        bandTop = y;
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace

QRegion BookPicture::opaqueRegion() const
{
    // Rendered as the first paint at scale 1 will draw it: the picture is rendered once.
    // Alpha below one half is outside: the shadow and the antialiased rim.
    return opaqueRegionOf(rendered(1.0));
}

void BookPicture::moveWindowWithMouse(QPoint globalPos)
{
    // Armed only: the move starts once the pointer has gone a few pixels with the button
    // down. A press and release in one place (a tap on a touchpad sends them back to back)
    // is a click; asked of the window manager then, the move would begin after the button
    // was already up and keep the book stuck to the pointer until the next click.
    m_moveArmed = true;
    m_pressAt = globalPos;
}

void BookPicture::startMove(QPoint globalPos)
{
    m_moveArmed = false;
    QWidget *top = window();
    if (QWindow *handle = top->windowHandle(); handle && handle->startSystemMove())
        return;
    // No window manager to ask: follow the mouse ourselves until the button goes up.
    m_dragging = true;
    m_dragOffset = m_pressAt - top->frameGeometry().topLeft();
    top->move(globalPos - m_dragOffset);
}

void BookPicture::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_moveArmed = false;
    emit mousePressed(event->button(), event->modifiers(), event->globalPosition().toPoint());
}

void BookPicture::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->globalPosition().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        m_moveArmed = m_dragging = false;
        return;
    }
    if (m_moveArmed && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
        startMove(at);
    else if (m_dragging)
        window()->move(at - m_dragOffset);
}

void BookPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_moveArmed = m_dragging = false;
}

// ---- ToolImage ----------------------------------------------------------------------

ToolImage::ToolImage(const QString &resource, const QString &toolTip, QWidget *parent)
    : SvgPicture(resource, parent)
{
    setToolTip(toolTip);
    setCursor(handCursor());
}

void ToolImage::enterEvent(QEnterEvent *event)
{
    SvgPicture::enterEvent(event);
    emit pointerEntered();
}

void ToolImage::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
}

void ToolImage::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

} // namespace Qel3
