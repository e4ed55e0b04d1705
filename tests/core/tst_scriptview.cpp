// The 简繁 view: OpenCC's conversion in both directions, phrases where they keep the
// length, every line exactly as long as the book's own.

#include "core/scriptview.h"

#include <QStringList>
#include <QTest>

using namespace Qel3;

Q_DECLARE_METATYPE(Qel3::ScriptView)

class TestScriptView : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void keys();
};

void TestScriptView::convert_data()
{
    QTest::addColumn<ScriptView>("view");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("to Traditional, phrases")
        << ScriptView::ToTraditional << QStringLiteral("头发干燥，他说：“我们明天见。”")
        << QStringLiteral("頭髮乾燥，他說：“我們明天見。”");
    QTest::newRow("to Simplified")
        << ScriptView::ToSimplified << QStringLiteral("頭髮乾燥，他說：「我們明天見。」")
        << QStringLiteral("头发干燥，他说：「我们明天见。」");
    QTest::newRow("lines of a page, ASCII and blanks kept")
        << ScriptView::ToSimplified
        << QStringLiteral("第一章　風起\r\n　　後來 Qel3 說\r\n\r\n$B$ 臺灣")
        << QStringLiteral("第一章　风起\r\n　　后来 Qel3 说\r\n\r\n$B$ 台湾");
    // The phrase 二噁英 becomes 二𫫇英, a character beyond the BMP: one unit longer. That
    // line goes character by character (噁 on its own becomes 恶); the next line is whole.
    QTest::newRow("a phrase that would change the length")
        << ScriptView::ToSimplified << QStringLiteral("二噁英會傳給後代\r\n後來")
        << QStringLiteral("二恶英会传给后代\r\n后来");
    QTest::newRow("no conversion")
        << ScriptView::Original << QStringLiteral("後来") << QStringLiteral("後来");
    QTest::newRow("empty") << ScriptView::ToTraditional << QString() << QString();
}

void TestScriptView::convert()
{
    QFETCH(ScriptView, view);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const ScriptConverter converter(view);
    QVERIFY2(converter.isValid(), qPrintable(converter.errorString()));
    const QString converted = converter.convert(text);
    QCOMPARE(converted, expected);
    const QStringList lines = text.split(u'\n');
    const QStringList convertedLines = converted.split(u'\n');
    QCOMPARE(convertedLines.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(convertedLines.at(i).size(), lines.at(i).size());
}

void TestScriptView::keys()
{
    for (const ScriptView view :
         {ScriptView::Original, ScriptView::ToSimplified, ScriptView::ToTraditional})
        QCOMPARE(scriptViewFromKey(scriptViewKey(view)), std::optional<ScriptView>(view));
    QVERIFY(!scriptViewFromKey(QStringLiteral("s2hk")));
    QCOMPARE(scriptViewCaption(ScriptView::ToSimplified), QStringLiteral("繁体转简体"));
}

QTEST_GUILESS_MAIN(TestScriptView)
#include "tst_scriptview.moc"
