#pragma once

#include "platform/shell.h"

#include <QList>

// Records what the program asked the desktop to start, and starts nothing. Handed to
// what starts programs in place of the desktop's launcher:
//
//   Qel3::Test::FakeShellLauncher shell;
//   ...hand &shell to the window, trigger the menu command...
//   QCOMPARE(shell.calls().size(), 1);
//   QCOMPARE(shell.calls().first().kind, FakeShellLauncher::Url);
namespace Qel3::Test {

class FakeShellLauncher : public ShellLauncher
{
public:
    enum Kind { Url, TextEditor, Program };
    struct Call
    {
        Kind kind;
        QString target; // the address, the file, or the program
        QStringList arguments;
        QString workingDirectory;
    };

    FakeShellLauncher() = default;
    FakeShellLauncher(const FakeShellLauncher &) = delete;
    FakeShellLauncher &operator=(const FakeShellLauncher &) = delete;

    bool openUrl(const QUrl &url) override
    {
        m_calls.append({Url, url.toString(), {}, {}});
        return m_result;
    }
    bool openInTextEditor(const QString &path) override
    {
        m_calls.append({TextEditor, path, {}, {}});
        return m_result;
    }
    bool startProgram(const QString &program, const QStringList &arguments,
                      const QString &workingDirectory) override
    {
        m_calls.append({Program, program, arguments, workingDirectory});
        return m_result;
    }

    const QList<Call> &calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // What every call answers (true unless a test wants the failure path).
    void setResult(bool result) { m_result = result; }

private:
    QList<Call> m_calls;
    bool m_result = true;
};

} // namespace Qel3::Test
