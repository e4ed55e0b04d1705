#include "reader/frmbook.h"
#include "resources/resources.h"
#include "support/testservices.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace Qel3;

// The reader window has the book's shape: its mask is the opaque part of the picture, so
// no white corners or edge strips show around the rounded cover.
class TestBookShape : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void maskFollowsTheCover_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        // The window is 736 × 530; the cover is drawn from 2,2 to 731,525 with rounded
        // corners, the soft shadow beyond it is left out.
        QTest::newRow("top-left corner") << QPoint(0, 0) << false;
        QTest::newRow("top-right corner") << QPoint(735, 0) << false;
        QTest::newRow("bottom-left corner") << QPoint(0, 529) << false;
        QTest::newRow("bottom-right corner") << QPoint(735, 529) << false;
        QTest::newRow("rounded-off corner of the cover") << QPoint(4, 4) << false;
        QTest::newRow("shadow strip on the right") << QPoint(733, 300) << false;
        QTest::newRow("shadow strip at the bottom") << QPoint(300, 528) << false;
        QTest::newRow("cover's left edge") << QPoint(4, 265) << true;
        QTest::newRow("cover's top edge") << QPoint(368, 4) << true;
        QTest::newRow("left page") << QPoint(180, 265) << true;
        QTest::newRow("right page") << QPoint(560, 265) << true;
        QTest::newRow("the toolbar images") << QPoint(663, 17) << true;
        QTest::newRow("the page numbers") << QPoint(60, 508) << true;
    }
    void maskFollowsTheCover()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, inside);
        Test::TestServices services;
        frmBook reader(services.companions, nullptr, nullptr, services.boxes);
        QCOMPARE(reader.size(), QSize(736, 530));
        QCOMPARE(reader.mask().contains(point), inside);
    }

    // Exactly the pixels of the picture of at least one half alpha, as Qt's own alpha mask
    // of the same picture gives them (the picture lies 1 pixel beyond the window's edges).
    void maskIsTheOpaqueHalfOfThePicture()
    {
        Test::TestServices services;
        frmBook reader(services.companions, nullptr, nullptr, services.boxes);
        const QImage picture =
            renderSvg(QStringLiteral(":/qel3/book.svg"), QSize(738, 532), 1.0).toImage();
        const QRegion expected = QRegion(QBitmap::fromImage(
                                             picture.createAlphaMask(Qt::ThresholdAlphaDither)))
                                     .translated(-1, -1)
                                     .intersected(QRect(0, 0, 736, 530));
        QVERIFY(!expected.isEmpty());
        const QRegion difference = reader.mask().xored(expected);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 pixels differ, first at %2,%3")
                                                      .arg(difference.boundingRect().width())
                                                      .arg(difference.boundingRect().x())
                                                      .arg(difference.boundingRect().y())));
    }

    // Shown, the window keeps its size and place and the shape goes with it.
    void shapeOnScreen()
    {
        Test::TestServices services;
        frmBook reader(services.companions, nullptr, nullptr, services.boxes);
        const QPoint centred = reader.pos();
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QCOMPARE(reader.size(), QSize(736, 530));
        QCOMPARE(reader.pos(), centred);
        QVERIFY(!reader.mask().isEmpty());
        QVERIFY(reader.mask().boundingRect().width() > 700);
        // Hiding to a taskbar entry recreates the window: the shape stays.
        reader.setHideMinimises(true);
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QVERIFY(!reader.mask().contains(QPoint(0, 0)));
        QVERIFY(reader.mask().contains(QPoint(180, 265)));
    }
};

QTEST_MAIN(TestBookShape)
#include "tst_bookshape.moc"
