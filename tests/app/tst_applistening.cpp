/*
 * Runs a whole Application against a fake speech engine and checks the texts that engine was asked
 * to say. Before each test init builds a new log, registry, message boxes and application, and
 * cleanup takes the application down. The tests play the engine's part by calling finish() when a
 * text is to count as spoken, and collect what was said through said(). The temporary folder, with
 * its books.json, is shared by the tests.
 */
#include "app/application.h"
#include "core/scriptview.h"
#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmbook.h"
#include "reader/readerbook.h"
#include "support/fakespeech.h"
#include "support/tempregistry.h"
#include "voice/booklistener.h"
#include "voice/voicepanelholder.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;

// 听书 in the whole reader: what the fake engine is handed is what the page shows, and
// another book opened ends listening to the one before.
class TestAppListening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void speaksTheViewAndTheCleanedText();
    void anotherBookStopsListening();

private:
    // The texts said since the last look, each as the engine was handed it.
    QStringList said();
    QString writeBook(const QString &name, const QStringList &lines);

    QTemporaryDir m_dir;
    std::shared_ptr<Test::FakeSpeechLog> m_log;
    std::unique_ptr<Test::TempRegistry> m_registry;
    std::unique_ptr<MessageBoxes> m_boxes;
    std::unique_ptr<Application> m_application;
};

void TestAppListening::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestAppListening::init()
{
    // The log is shared with the engine factory, so the test can look into it while the
    // application owns the engine.
    m_log = std::make_shared<Test::FakeSpeechLog>();
    m_registry = std::make_unique<Test::TempRegistry>();
    m_boxes = std::make_unique<MessageBoxes>(
        [](const MessageBoxRequest &) { return QMessageBox::Ok; });
    DesktopServices desktop;
    // The application gets plain pointers to the registry and the message boxes, so both must
    // outlive it.
    desktop.registry = &m_registry->registry();
    desktop.messageBoxes = m_boxes.get();
    desktop.trayAvailable = [] { return false; };
    desktop.speechEngine = Test::fakeSpeechFactory(m_log,
                                                   {{QStringLiteral("Chinese (Mandarin)"), true}});
    m_application = std::make_unique<Application>(std::move(desktop));
    m_application->start(QString(), m_dir.filePath(QStringLiteral("books.json")));
}

void TestAppListening::cleanup()
{
    // The application goes first, as it still points to the registry.
    m_application.reset();
    m_registry.reset();
}

QStringList TestAppListening::said()
{
    QStringList texts;
    // The dot must match line breaks too, or a text of several lines would be lost. The greedy
    // match runs to the last bracket, so "say(a (b))" gives "a (b)".
    static const QRegularExpression say(QStringLiteral("^say\\((.*)\\)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    for (const QString &call : m_log->take()) {
        const QRegularExpressionMatch match = say.match(call);
        if (match.hasMatch())
            texts << match.captured(1);
    }
    return texts;
}

QString TestAppListening::writeBook(const QString &name, const QStringList &lines)
{
    const QString path = m_dir.filePath(name);
    // An empty path tells the caller that writing failed.
    return writeTextFile(path, lines.join(QLatin1String("\r\n"))) ? path : QString();
}

void TestAppListening::speaksTheViewAndTheCleanedText()
{
    const QString path = writeBook(QStringLiteral("简体.txt"),
                                   {QStringLiteral("　　这个国家的书很多。"),
                                    QStringLiteral("请记住本站域名：www.xxxx.com"),
                                    QStringLiteral("　　后来他们开门见山地说话。")});
    QVERIFY(!path.isEmpty());
    frmBook *reader = m_application->readerWindow();
    QVERIFY(reader->openBook(path));
    ReaderBook &book = reader->book();
    book.setCleaning(true);
    QVERIFY(book.cleaning());
    QString error;
    QVERIFY2(book.setScriptView(ScriptView::ToTraditional, &error), qPrintable(error));

    m_application->toggleListening();
    QVERIFY(m_application->listening());
    QTRY_VERIFY(m_log->engine);
    // This looks at the calls without taking them, so that the first text is still there for
    // said() below.
    QTRY_VERIFY(!m_log->calls.filter(QStringLiteral("say(")).isEmpty());
    QStringList spoken = said();
    // Each finish() lets the listener go on to its next text, and the short wait gives it time to
    // do so. The loop ends with the listening, or after 20 rounds if that never stops.
    for (int i = 0; i < 20 && m_application->listening() && m_log->engine; ++i) {
        m_log->engine->finish();
        QTest::qWait(20);
        spoken << said();
    }
    // Joined without a separator, so a sentence handed over in pieces is still found.
    const QString all = spoken.join(QString());
    QVERIFY2(all.contains(QStringLiteral("這個國家的書很多")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("後來他們開門見山地說話")), qPrintable(all));
    // The simplified wording must be gone, which shows that the converted view is spoken and not
    // the file's text.
    QVERIFY2(!all.contains(QStringLiteral("这个")), qPrintable(all));
    // Cleaning has to drop the whole advertising line, both its words and its address.
    QVERIFY2(!all.contains(QStringLiteral("域名")) && !all.contains(QStringLiteral("xxxx")),
             qPrintable(all));
}

void TestAppListening::anotherBookStopsListening()
{
    QStringList lines;
    // Long enough that the book has a further spread to start from and plenty left to say when the
    // other one is opened.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("　　第一本书的第%1句话。").arg(i);
    const QString first = writeBook(QStringLiteral("一.txt"), lines);
    const QString second = writeBook(QStringLiteral("二.txt"), {QStringLiteral("　　第二本书。")});
    frmBook *reader = m_application->readerWindow();
    QVERIFY(reader->openBook(first));
    reader->goToPage(2);
    m_application->toggleListening();
    QVERIFY(m_application->listening());
    QTRY_VERIFY(!m_log->calls.filter(QStringLiteral("say(")).isEmpty());

    QVERIFY(reader->openBook(second));
    // Checked without waiting: listening must have ended by the time openBook returns.
    QVERIFY(!m_application->listening());
    // Takes out what the first book had said so far, so that the last comparison sees only later
    // texts.
    said();
    // Nothing more of the first book is said, nor of the second unasked.
    if (m_log->engine)
        m_log->engine->finish();
    // Gives a wrongly continued reading time to reach the log before it is found empty.
    QTest::qWait(100);
    QCOMPARE(said(), QStringList());
}

QTEST_MAIN(TestAppListening)
#include "tst_applistening.moc"
