#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Drives the real, separately started program from outside, as a user would: through
// the X window system (xdotool, xwininfo, xprop) and screenshots (ImageMagick's import).
// Every call is bounded in time.

namespace Qel3Test {

struct ToolResult
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    bool ok() const { return finished && exitCode == 0; }
};

ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs = 15000,
                   const QString &workingDirectory = QString());

// Polls condition every intervalMs until it holds or timeoutMs pass; events are
// processed in between, so a QProcess notices that its program ended.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int intervalMs = 100);

// An environment in which the program touches nothing of the real user: home, XDG
// configuration, data, cache and runtime folders under root. Sound keeps reaching the
// PulseAudio server of the surrounding session.
QProcessEnvironment isolatedEnvironment(const QString &root);

// X windows, as decimal ids.
QStringList visibleWindowsOfProcess(qint64 pid);
QStringList windowsNamed(const QString &exactName, qint64 pid, bool onlyVisible = true);
// The first shown window of the process with that name that is more than an icon (the
// tray icon's window may carry the same name as its tip).
QString shownWindowNamed(const QString &exactName, qint64 pid);
QRect windowGeometry(const QString &id);
bool windowIsViewable(const QString &id);
// A window the window manager does not manage: popup menus, tooltips, tray icons.
bool windowIsOverrideRedirect(const QString &id);
QString windowProperty(const QString &id, const QString &property);

// Gives the window the keyboard focus (there may be no window manager).
bool focusWindow(const QString &id);

// A screenshot of one window; a null image on failure. Saved to savePath when given.
QImage grabWindow(const QString &id, const QString &savePath = QString());

// Whether the region holds more than one colour (some text drawn there).
bool hasInk(const QImage &image, const QRect &region);

// The notification area's window (trayer), or an empty string.
QString trayWindow();

// Stops a started program: terminate, then kill; bounded.
void stopProcess(QProcess &process);

} // namespace Qel3Test
