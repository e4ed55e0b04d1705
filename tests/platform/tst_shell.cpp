#include "platform/shell.h"
#include "support/fakeshell.h"

#include <QDir>
#include <QFile>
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
    QVERIFY(shellLauncher().startProgram(script, arguments, work));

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
    QVERIFY(!shellLauncher().startProgram(dir.filePath(QStringLiteral("no such program")), {}));
    QVERIFY(!shellLauncher().startProgram(QStringLiteral("qel3-no-such-program-on-path"), {}));
    QVERIFY(!shellLauncher().startProgram(QStringLiteral("true"), {},
                                          dir.filePath(QStringLiteral("missing folder"))));
    QVERIFY(shellLauncher().startProgram(QStringLiteral("true"), {}));
}

void TestShell::refusesEmptyTargets()
{
    DesktopShellLauncher desktop;
    QVERIFY(!desktop.openUrl(QUrl()));
    QVERIFY(!desktop.openInTextEditor(QString()));
    QVERIFY(!desktop.startProgram(QString(), {QStringLiteral("x")}));
}

void TestShell::fakeRecordsAndRestores()
{
    {
        FakeShellLauncher fake;
        QCOMPARE(&shellLauncher(), &fake);
        QVERIFY(shellLauncher().openUrl(QUrl(QStringLiteral("http://example.com/a b"))));
        QVERIFY(shellLauncher().openInTextEditor(QStringLiteral("/opt/readme.txt")));
        fake.setResult(false);
        QVERIFY(!shellLauncher().startProgram(QStringLiteral("calc"), {QStringLiteral("-x")},
                                              QStringLiteral("/tmp")));
        QCOMPARE(fake.calls().size(), 3);
        QCOMPARE(fake.calls().at(0).kind, FakeShellLauncher::Url);
        QCOMPARE(fake.calls().at(0).target, QStringLiteral("http://example.com/a b"));
        QCOMPARE(fake.calls().at(1).kind, FakeShellLauncher::TextEditor);
        QCOMPARE(fake.calls().at(2).kind, FakeShellLauncher::Program);
        QCOMPARE(fake.calls().at(2).arguments, QStringList{QStringLiteral("-x")});
        QCOMPARE(fake.calls().at(2).workingDirectory, QStringLiteral("/tmp"));
    }
    QVERIFY(dynamic_cast<DesktopShellLauncher *>(&shellLauncher()));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
