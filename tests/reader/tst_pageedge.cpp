#include "reader/frmbook.h"
#include "reader/readerwidgets.h"
#include "support/testservices.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QtMath>

using namespace Qel3;

namespace {

// The paper of the open pages (#fbf5e6 to #f8f0dc away from the spine); the page edges,
// the page block and the cover are darker.
bool isPaper(QRgb pixel)
{
    return qRed(pixel) >= 0xEE && qGreen(pixel) >= 0xE4 && qBlue(pixel) >= 0xCC;
}

} // namespace

// The page text and the page numbers on the book picture, as the screen shows them (run at
// scale 1 and again with QT_SCALE_FACTOR=2): the rows where the last of the 18 lines and
// the numbers are drawn lie on the paper of the open pages, not on the page edge, and
// what is drawn there is whole.
class TestPageEdge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bandsLieOnThePaper();
    void numbersAndLastLineAreWhole();

private:
    // The screen's pixels of rect (in the window's coordinates), the window moved so that
    // rect is on the screen; device pixels.
    QImage shoot(const QRect &rect);
    // Where the last text line and the numbers are drawn, in the window's coordinates.
    QList<QPair<QString, QRect>> bands() const;

    Test::TestServices m_services;
    std::unique_ptr<frmBook> m_book;
};

void TestPageEdge::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    m_book = std::make_unique<frmBook>(m_services.companions, nullptr, nullptr, m_services.boxes);
    m_book->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_book.get()));
}

QList<QPair<QString, QRect>> TestPageEdge::bands() const
{
    QList<QPair<QString, QRect>> places;
    for (int index = 1; index <= 4; ++index) {
        PageLabel *label = m_book->LblPage(index);
        QRect rect(label->mapTo(m_book.get(), QPoint(0, 0)), label->size());
        if (index <= 2) {
            // The last line's row, from the middle of the empty row above it to a little
            // below the label; between the spine's shadow and the page number under it.
            const qreal pitch = label->rowPitch();
            const int top = rect.top() + qFloor(pitch * (label->rowCount() - 1.5));
            const int left = index == 1 ? rect.left() + 100 : rect.left() + 14;
            rect = QRect(left, top, 180, rect.bottom() + 5 - top);
        } else {
            // The number's label, below the text label it overlaps by a row or two.
            PageLabel *text = m_book->LblPage(index - 2);
            const int textBottom = text->mapTo(m_book.get(), QPoint(0, text->height())).y();
            rect.setTop(qMax(rect.top(), textBottom));
        }
        places.append({label->objectName(), rect});
    }
    return places;
}

QImage TestPageEdge::shoot(const QRect &rect)
{
    QScreen *screen = m_book->screen();
    const QRect area = screen->geometry();
    QPoint place = m_book->pos();
    const QRect onScreen = rect.translated(place);
    if (!area.contains(onScreen)) {
        // At scale 2 the window is larger than the screen: the band is brought into view.
        if (onScreen.left() < area.left())
            place.rx() += area.left() - onScreen.left();
        else if (onScreen.right() > area.right())
            place.rx() -= onScreen.right() - area.right();
        if (onScreen.top() < area.top())
            place.ry() += area.top() - onScreen.top();
        else if (onScreen.bottom() > area.bottom())
            place.ry() -= onScreen.bottom() - area.bottom();
        m_book->move(place);
    }
    const QRect target = rect.translated(place);
    // The X server has the window where Qt put it, and has painted it.
    if (!QTest::qWaitFor([&] { return m_book->geometry().topLeft() == place; }, 5000))
        return {};
    QImage shot;
    QImage previous;
    for (int tries = 0; tries < 50; ++tries) {
        QTest::qWait(50);
        shot = screen->grabWindow(0, target.x(), target.y(), target.width(), target.height())
                   .toImage();
        if (!previous.isNull() && shot == previous)
            break; // two grabs alike: painting has settled
        previous = shot;
    }
    return shot;
}

void TestPageEdge::bandsLieOnThePaper()
{
    for (int index = 1; index <= 4; ++index)
        m_book->LblPage(index)->setText(QString());
    for (const auto &[name, rect] : bands()) {
        const QImage shot = shoot(rect);
        QVERIFY2(!shot.isNull(), qPrintable(name));
        int notPaper = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (!isPaper(shot.pixel(x, y)) && notPaper++ == 0)
                    first = QPoint(x, y);
            }
        }
        QVERIFY2(notPaper == 0,
                 qPrintable(QStringLiteral("%1: %2 pixels of page edge, the first at %3,%4 "
                                           "(device pixels, scale %5)")
                                .arg(name)
                                .arg(notPaper)
                                .arg(first.x())
                                .arg(first.y())
                                .arg(shot.devicePixelRatio())));
    }
}

void TestPageEdge::numbersAndLastLineAreWhole()
{
    const QString line(23, QChar(0x56FD)); // 国, as tall as any ideograph
    const QString page = QStringList(18, line).join(QStringLiteral("\r\n\r\n"));
    m_book->LblPage(1)->setText(page);
    m_book->LblPage(2)->setText(page);
    m_book->LblPage(3)->setText(QStringLiteral("- 10 -"));
    m_book->LblPage(4)->setText(QStringLiteral("- 11/480 -"));
    for (const auto &[name, rect] : bands()) {
        const QImage shot = shoot(rect);
        // The ink's rows: some, and a row of paper above and below them inside the band
        // (nothing cut off by the band's edges).
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (!isPaper(shot.pixel(x, y))) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        }
        QVERIFY2(top >= 0, qPrintable(name + QStringLiteral(": nothing drawn")));
        QVERIFY2(top > 0 && bottom < shot.height() - 1,
                 qPrintable(QStringLiteral("%1: ink in rows %2-%3 of %4")
                                .arg(name)
                                .arg(top)
                                .arg(bottom)
                                .arg(shot.height())));
    }
    // For a look at it: QEL3_SCREENSHOT_DIR=/tmp/shots
    const QString shots = qEnvironmentVariable("QEL3_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        const int scale = qRound(m_book->devicePixelRatio());
        for (const auto &[side, left] : {std::pair{"left", 0}, std::pair{"right", 368}}) {
            shoot(QRect(left, 420, 368, m_book->height() - 420))
                .save(shots + QStringLiteral("/page-edge-%1-scale%2.png").arg(side).arg(scale));
        }
    }
}

QTEST_MAIN(TestPageEdge)
#include "tst_pageedge.moc"
