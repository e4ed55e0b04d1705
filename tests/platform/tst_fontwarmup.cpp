#include "platform/fontwarmup.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

using namespace Qel3;

class TestFontWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void fontsResolveAfterAWarmUpDuringTheApplicationsStart();
    void waitingTwiceOrNeverIsSafe();
};

// main() started the warm-up before the application object, as the reader does, and
// waited for it after: Qt's font database is whole and finds the Chinese font.
void TestFontWarmUp::fontsResolveAfterAWarmUpDuringTheApplicationsStart()
{
    const QStringList families = QFontDatabase::families();
    QVERIFY(!families.isEmpty());
    const QString chinese = QStringLiteral("WenQuanYi Micro Hei");
    if (!families.contains(chinese))
        QSKIP("WenQuanYi Micro Hei is not installed (scripts/install-deps.sh installs it)");
    QFont font(chinese);
    font.setPixelSize(13);
    QCOMPARE(QFontInfo(font).family(), chinese);
}

void TestFontWarmUp::waitingTwiceOrNeverIsSafe()
{
    {
        FontConfigWarmUp again; // the configuration is read already: returns at once
        again.wait();
        again.wait();
    }
    {
        FontConfigWarmUp unwaited; // joined when it goes, never left running
    }
    QVERIFY(!QFontDatabase::families().isEmpty());
}

int main(int argc, char **argv)
{
    FontConfigWarmUp warmUp;
    QGuiApplication app(argc, argv);
    warmUp.wait();
    TestFontWarmUp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fontwarmup.moc"
