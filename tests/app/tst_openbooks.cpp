#include "programdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3Test;

// Books handed to the real program from outside, as a desktop does: on the command
// line, by a second start while it runs, and the spread each book was left at, across a
// real restart and over a damaged store.
class TestOpenBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartHandsTheBookOver();
    void spreadSurvivesARestartOverADamagedStore();

private:
    bool start(QProcess &program, const QStringList &arguments);
    QString readerWindow(const QProcess &program);
    // The spread the store holds for the book, or -1.
    int storedSpread(const QString &book) const;
    QString writeBook(const QString &name, int lines);
    bool pressKeys(const QString &window, const QStringList &keys);

    QString m_program;
    QTemporaryDir *m_root = nullptr;
    QProcessEnvironment m_environment;
    QString m_work;
    QString m_store;
    QProcess m_reader;
};

static const QString kTitle = QStringLiteral("栎舟电子书下载阅读器");

void TestOpenBooks::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display");
    for (const char *tool : {"xdotool", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    }
    m_program = qEnvironmentVariable("QEL3_BIN_DIR") + QLatin1String("/qel3reader");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

void TestOpenBooks::init()
{
    m_root = new QTemporaryDir;
    QVERIFY(m_root->isValid());
    m_environment = isolatedEnvironment(m_root->path());
    m_work = m_root->filePath(QStringLiteral("work"));
    m_store = m_root->filePath(QStringLiteral("data/qel3reader/books.json"));
}

void TestOpenBooks::cleanup()
{
    stopProcess(m_reader);
    delete m_root;
}

bool TestOpenBooks::start(QProcess &program, const QStringList &arguments)
{
    program.setProcessEnvironment(m_environment);
    program.setWorkingDirectory(m_work);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(m_program, arguments);
    return program.waitForStarted(10000);
}

QString TestOpenBooks::readerWindow(const QProcess &program)
{
    QString window;
    waitUntil(
        [&] {
            window = shownWindowNamed(kTitle, program.processId());
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        30000, 200);
    return window;
}

int TestOpenBooks::storedSpread(const QString &book) const
{
    QFile file(m_store);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonArray books =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("books")).toArray();
    for (const QJsonValue &entry : books) {
        if (entry.toObject().value(QLatin1String("path")).toString() == book)
            return entry.toObject().value(QLatin1String("spread")).toInt(-1);
    }
    return -1;
}

QString TestOpenBooks::writeBook(const QString &name, int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("　　%1的第%2行。").arg(name).arg(i);
    const QString path = m_work + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

bool TestOpenBooks::pressKeys(const QString &window, const QStringList &keys)
{
    if (!focusWindow(window))
        return false;
    return runTool(
               QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")}
                   + keys)
        .ok();
}

void TestOpenBooks::secondStartHandsTheBookOver()
{
    const QString book = writeBook(QStringLiteral("甲.txt"), 600);
    QVERIFY(start(m_reader, {}));
    const QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(pressKeys(window, {QStringLiteral("Escape")}));
    QVERIFY(waitUntil([&] { return !windowIsViewable(window); }, 10000));

    // A second start with a relative name hands the book over and ends at once; the
    // running reader comes back with it.
    QProcess second;
    QVERIFY(start(second, {QStringLiteral("甲.txt")}));
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(waitUntil([&] { return windowIsViewable(window); }, 10000));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QVERIFY(pressKeys(window, {QStringLiteral("Right"), QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 4; }, 10000));

    // A book that is not there: the usual notice, and the reader keeps its book.
    QProcess third;
    QVERIFY(start(third, {m_work + QLatin1String("/没有这本书.txt")}));
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QString notice;
    QVERIFY(waitUntil(
        [&] {
            const QStringList found = windowsNamed(QStringLiteral("提示"), m_reader.processId());
            notice = found.isEmpty() ? QString() : found.first();
            return !notice.isEmpty();
        },
        15000, 200));
    QVERIFY(pressKeys(notice, {QStringLiteral("Return")}));
    QVERIFY(waitUntil(
        [&] { return windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty(); },
        10000));
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 6; }, 10000));
    QCOMPARE(m_reader.state(), QProcess::Running);
}

void TestOpenBooks::spreadSurvivesARestartOverADamagedStore()
{
    const QString book = writeBook(QStringLiteral("乙.txt"), 600);
    QVERIFY(QDir().mkpath(QFileInfo(m_store).absolutePath()));
    {
        QFile damaged(m_store);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"version\":1,\"books\":[{\"path\":\"/x.txt\",\"si");
    }

    // The reader starts over the damaged store, with the book named on the command
    // line, and writes a sound store.
    QVERIFY(start(m_reader, {book}));
    QString window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear");
    QVERIFY(windowsNamed(QStringLiteral("提示"), m_reader.processId()).isEmpty());
    QVERIFY(waitUntil([&] { return storedSpread(book) == 0; }, 10000));
    QVERIFY(QFileInfo::exists(m_store + QLatin1String(".damaged")));
    QVERIFY(pressKeys(window,
                      {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 6; }, 10000));

    // Ended without any goodbye (as by a logout or a crash), started again with the same
    // book: it opens at spread 6, so one more turn makes 8.
    m_reader.kill();
    QVERIFY(m_reader.waitForFinished(10000));
    QVERIFY(start(m_reader, {book}));
    window = readerWindow(m_reader);
    QVERIFY2(!window.isEmpty(), "the reader window did not appear again");
    QVERIFY(pressKeys(window, {QStringLiteral("Right")}));
    QVERIFY(waitUntil([&] { return storedSpread(book) == 8; }, 10000));
}

QTEST_GUILESS_MAIN(TestOpenBooks)
#include "tst_openbooks.moc"
