#include "platform/shell.h"
#include "support/fakeshell.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using Qel3::Test::FakeShellLauncher;

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void startProgramPassesArgumentsLiterally();
    void startProgramFailures();
    void refusesEmptyTargets();
    void findsAProgram_data();
    void findsAProgram();
    void fakeRecordsAndRestores();
};

void TestShell::startProgramPassesArgumentsLiterally()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A program that writes its arguments, one per NUL, into args in its working folder;
    // the file appears whole (written aside, then renamed).
    const QString script = dir.filePath(QStringLiteral("echo args.sh"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args.tmp\n"
                   "mv args.tmp args\n");
    }
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString work = dir.filePath(QStringLiteral("work dir"));
    QVERIFY(QDir().mkpath(work));

    const QStringList arguments{QStringLiteral("two words"),
                                QStringLiteral("it's \"quoted\""),
                                QStringLiteral("a; touch injected"),
                                QStringLiteral("$(touch injected) `touch injected`"),
                                QStringLiteral("*"),
                                QStringLiteral("line\nbreak"),
                                QString(),
                                QStringLiteral("栎舟 > out.txt")};
    DesktopShellLauncher shell;
    QVERIFY(shell.startProgram(script, arguments, work));

    const QString out = work + QStringLiteral("/args");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith('\0'));
    bytes.chop(1);
    QStringList received;
    for (const QByteArray &item : bytes.split('\0'))
        received.append(QString::fromUtf8(item));
    QCOMPARE(received, arguments);
    // Nothing was run by a shell on the way.
    QCOMPARE(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("args")});
}

void TestShell::startProgramFailures()
{
    QTemporaryDir dir;
    DesktopShellLauncher shell;
    QVERIFY(!shell.startProgram(dir.filePath(QStringLiteral("no such program")), {}));
    QVERIFY(!shell.startProgram(QStringLiteral("qel3-no-such-program-on-path"), {}));
    QVERIFY(!shell.startProgram(QStringLiteral("true"), {},
                                dir.filePath(QStringLiteral("missing folder"))));
    QVERIFY(shell.startProgram(QStringLiteral("true"), {}));
}

void TestShell::refusesEmptyTargets()
{
    DesktopShellLauncher desktop;
    QVERIFY(!desktop.openUrl(QUrl()));
    QVERIFY(!desktop.openInTextEditor(QString()));
    QVERIFY(!desktop.startProgram(QString(), {QStringLiteral("x")}));
}

namespace {

// A program named name in folder that records its arguments in <name>.args beside it and
// then exits with the code, or runs on for a while when code is "run".
void writeProgram(const QString &folder, const QString &name, const QByteArray &code)
{
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray out = QFile::encodeName(folder + QLatin1Char('/') + name);
    file.write("#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
               + out
               + ".tmp'\n"
                 "mv '"
               + out + ".tmp' '" + out + ".args'\n");
    file.write(code == "run" ? "sleep 5\n" : "exit " + code + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList argumentsOf(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".args"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    QByteArray bytes = file.readAll();
    bytes.chop(1);
    QStringList list;
    for (const QByteArray &item : bytes.split('\0'))
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace

// The real launcher against programs on a PATH of our own: the desktop's opener first; when
// it gives up at once, gio, then a browser or an editor; nothing at all gives false.
void TestShell::findsAProgram_data()
{
    QTest::addColumn<QStringList>("programs"); // name=exit code, or name=run
    QTest::addColumn<bool>("url");
    QTest::addColumn<QString>("expected"); // the program that got the target; empty: none

    QTest::newRow("file: the opener")
        << QStringList{"xdg-open=0", "gedit=0"} << false << "xdg-open";
    QTest::newRow("file: an opener that stays")
        << QStringList{"xdg-open=run", "gedit=0"} << false << "xdg-open";
    QTest::newRow("file: no handler, gio")
        << QStringList{"xdg-open=3", "gio=0", "gedit=0"} << false << "gio";
    QTest::newRow("file: no opener works, an editor")
        << QStringList{"xdg-open=4", "gio=2", "mousepad=0"} << false << "mousepad";
    QTest::newRow("file: no opener, an editor") << QStringList{"kate=0"} << false << "kate";
    QTest::newRow("file: nothing") << QStringList{"xdg-open=3"} << false << "";
    QTest::newRow("url: the opener")
        << QStringList{"xdg-open=0", "firefox=0"} << true << "xdg-open";
    QTest::newRow("url: no handler, a browser")
        << QStringList{"xdg-open=3", "firefox=0"} << true << "firefox";
    QTest::newRow("url: nothing") << QStringList{"gedit=0"} << true << "";
}

void TestShell::findsAProgram()
{
    QFETCH(QStringList, programs);
    QFETCH(bool, url);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QStringList names;
    for (const QString &program : programs) {
        const QStringList parts = program.split(QLatin1Char('='));
        writeProgram(bin, parts.at(0), parts.at(1).toUtf8());
        names.append(parts.at(0));
    }
    // The scripts need sh; nothing else of the system is on the path.
    const QString shFolder = dir.filePath(QStringLiteral("sh"));
    QVERIFY(QDir().mkpath(shFolder));
    QVERIFY(QFile::link(QStringLiteral("/bin/sh"), shFolder + QStringLiteral("/sh")));
    for (const char *tool : {"mv", "sleep"})
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QLatin1String(tool)),
                            shFolder + QLatin1Char('/') + QLatin1String(tool)));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin + QLatin1Char(':') + shFolder));
    auto restore = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });

    const QString file = dir.filePath(QStringLiteral("自述 文件.txt"));
    {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("\xEF\xBB\xBF栎舟\r\n");
    }
    const QUrl address(QStringLiteral("http://example.com/soft/?a=1&b=2"));
    DesktopShellLauncher launcher;
    const bool started = url ? launcher.openUrl(address) : launcher.openInTextEditor(file);
    QCOMPARE(started, !expected.isEmpty());
    if (expected.isEmpty())
        return;
    const QString target = url ? address.toString(QUrl::FullyEncoded) : file;
    QStringList wanted{target};
    if (expected == QLatin1String("gio"))
        wanted.prepend(QStringLiteral("open"));
    QTRY_COMPARE_WITH_TIMEOUT(argumentsOf(bin, expected), wanted, 10000);
    // Nothing after the program that took it was started.
    for (qsizetype i = names.indexOf(expected) + 1; i < names.size(); ++i)
        QCOMPARE(argumentsOf(bin, names.at(i)), QStringList{QStringLiteral("<not run>")});
}

void TestShell::fakeRecordsAndRestores()
{
    {
        FakeShellLauncher fake;
        ShellLauncher &launcher = fake;
        QCOMPARE(&launcher, &fake);
        QVERIFY(launcher.openUrl(QUrl(QStringLiteral("http://example.com/a b"))));
        QVERIFY(launcher.openInTextEditor(QStringLiteral("/opt/readme.txt")));
        fake.setResult(false);
        QVERIFY(!launcher.startProgram(QStringLiteral("calc"), {QStringLiteral("-x")},
                                       QStringLiteral("/tmp")));
        QCOMPARE(fake.calls().size(), 3);
        QCOMPARE(fake.calls().at(0).kind, FakeShellLauncher::Url);
        QCOMPARE(fake.calls().at(0).target, QStringLiteral("http://example.com/a b"));
        QCOMPARE(fake.calls().at(1).kind, FakeShellLauncher::TextEditor);
        QCOMPARE(fake.calls().at(2).kind, FakeShellLauncher::Program);
        QCOMPARE(fake.calls().at(2).arguments, QStringList{QStringLiteral("-x")});
        QCOMPARE(fake.calls().at(2).workingDirectory, QStringLiteral("/tmp"));
    }
    // Who falls back on the desktop's launcher when given none: tst_browserwindow
    // (shellIsTheHostsOrTheDesktops).
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
