#include "reader/wheelturner.h"

#include <QTest>

using namespace Qel3;

namespace {

// A run of wheel events, spaced evenly.
struct Run
{
    int count;
    qint64 spacingMs;
    int angle;
    int pixel;
    bool momentum = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Run>)

class TestWheelTurner : public QObject
{
    Q_OBJECT

private slots:
    void turns_data();
    void turns();
    void gatheredMoveIsForgottenAfterAPause();
};

void TestWheelTurner::turns_data()
{
    QTest::addColumn<QList<Run>>("runs");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("back");

    // A mouse wheel: one event of 120 per notch; positive is up (back).
    QTest::newRow("one notch down") << QList<Run>{{1, 0, -120, 0}} << 1 << 0;
    QTest::newRow("one notch up") << QList<Run>{{1, 0, 120, 0}} << 0 << 1;
    QTest::newRow("five notches, each its own") << QList<Run>{{5, 300, -120, 0}} << 5 << 0;
    QTest::newRow("down then up") << QList<Run>{{2, 300, -120, 0}, {1, 300, 120, 0}} << 2 << 1;
    // A high-resolution wheel: eight steps of 15 make one notch.
    QTest::newRow("fine wheel, one notch") << QList<Run>{{8, 10, -15, 0}} << 1 << 0;
    QTest::newRow("fine wheel, half a notch") << QList<Run>{{4, 10, -15, 0}} << 0 << 0;
    // A touchpad: pixels, with an angle made up from them that is not used.
    QTest::newRow("small touchpad move") << QList<Run>{{6, 12, -30, -10}} << 0 << 0;
    QTest::newRow("one swipe") << QList<Run>{{10, 12, -36, -12}} << 1 << 0;
    QTest::newRow("swipe up") << QList<Run>{{10, 12, 36, 12}} << 0 << 1;
    // A swipe that wavers the other way starts gathering afresh.
    QTest::newRow("wavering swipe")
        << QList<Run>{{5, 12, 0, -20}, {1, 12, 0, 20}, {5, 12, 0, -20}} << 0 << 0;
    // The inertia that follows a flick never turns.
    QTest::newRow("inertia alone") << QList<Run>{{100, 10, -90, -30, true}} << 0 << 0;
    QTest::newRow("flick and its inertia")
        << QList<Run>{{5, 10, -90, -30}, {150, 10, -90, -30, true}} << 1 << 0;
    // A touchpad without inertia phases, driven fast for 1.5 s: the cool-down bounds the
    // turns: four a second at most.
    QTest::newRow("long fast swipe") << QList<Run>{{150, 10, -300, -100}} << 6 << 0;
    // A wheel spun fast: the notches within a cool-down of a turn are dropped.
    QTest::newRow("spun wheel") << QList<Run>{{10, 40, -120, 0}} << 2 << 0;
    QTest::newRow("nothing") << QList<Run>{{3, 10, 0, 0}} << 0 << 0;
}

void TestWheelTurner::turns()
{
    QFETCH(QList<Run>, runs);
    QFETCH(int, forward);
    QFETCH(int, back);

    WheelTurner turner;
    qint64 now = 1000;
    int forwardTurns = 0;
    int backTurns = 0;
    for (const Run &run : runs) {
        for (int i = 0; i < run.count; ++i) {
            const int turn = turner.turnFor({run.angle, run.pixel, run.momentum, now});
            forwardTurns += turn > 0;
            backTurns += turn < 0;
            now += run.spacingMs;
        }
    }
    QCOMPARE(forwardTurns, forward);
    QCOMPARE(backTurns, back);
}

void TestWheelTurner::gatheredMoveIsForgottenAfterAPause()
{
    WheelTurner turner;
    // Two small moves a second apart are two small moves, not one notch.
    QCOMPARE(turner.turnFor({-60, -60, false, 1000}), 0);
    QCOMPARE(turner.turnFor({-60, -60, false, 2000}), 0);
    // Within a gesture they add up.
    QCOMPARE(turner.turnFor({-60, -60, false, 2050}), 1);
}

QTEST_GUILESS_MAIN(TestWheelTurner)
#include "tst_wheelturner.moc"
